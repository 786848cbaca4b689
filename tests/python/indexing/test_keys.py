import quorvin as qv


def test_boolean_series_masks_select_rows():
    df = qv.DataFrame({"a": [1, 2, 3]})
    cases = [
        (qv.Series([False, True, True]), [2, 3]),
        # a missing entry of a nullable mask selects nothing
        (qv.Series([True, None, True], dtype="boolean"), [1, 3]),
        (qv.Series([None, None, None], dtype="boolean"), []),
    ]
    for mask, want in cases:
        assert list(df[mask]["a"]) == want
