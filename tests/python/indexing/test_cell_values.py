import numpy as np

import quorvin as qv


def test_cells_come_back_as_their_column_kind():
    df = qv.DataFrame(
        {
            "i": qv.Series([1, None], dtype="Int64"),
            "b": qv.Series([True, None], dtype="boolean"),
            "f": qv.Series([1.5, None], dtype="Float64"),
            "u8": np.array([1, 2], dtype=np.uint8),
            "i16": np.array([3, 4], dtype=np.int16),
            "plain_f": [0.5, float("nan")],
            "t": np.array(["2020-01-01", "NaT"], dtype="datetime64[ns]"),
        }
    )
    present = [np.int64, np.bool_, np.float64, np.uint8, np.int16, np.float64, qv.Timestamp]
    for j, kind in enumerate(present):
        assert type(df.iloc[0, j]) is kind, df.columns[j]
    # holes: NA for the nullable kinds, a float NaN for plain floats, NaT for times
    for j in range(3):
        assert df.iloc[1, j] is qv.NA
    hole = df.iloc[1, 5]
    assert type(hole) is np.float64 and np.isnan(hole)
    assert df.iloc[1, 6] is qv.NaT


def test_float32_and_int32_columns_keep_their_width_through_rows():
    df = qv.DataFrame({"a": np.array([1, 2], dtype=np.int32), "b": np.array([0.1, 0.5], dtype=np.float32)})
    assert type(df.iloc[1, 0]) is np.int32
    got = df.iloc[0, 1]
    assert type(got) is np.float32
    assert got == np.float32(0.1)
