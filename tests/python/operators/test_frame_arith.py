import math

import numpy as np
import pytest

import quorvin as qv

NAN = math.nan


def cells(frame):
    return frame.to_numpy().tolist()


def dtypes(frame):
    return [str(d) for d in frame.dtypes.to_numpy()]


def same_cells(got, expected):
    return len(got) == len(expected) and all(
        len(r) == len(e) and all((isinstance(x, float) and math.isnan(x) and isinstance(y, float) and math.isnan(y)) or x == y
                                 for x, y in zip(r, e))
        for r, e in zip(got, expected)
    )


@pytest.fixture
def df():
    return qv.DataFrame({"a": [1, 2, 3], "b": [4.0, 5.0, 6.0]})


@pytest.fixture
def other():
    # Shares column b and rows 1 with df; adds column c and row 3.
    return qv.DataFrame({"b": [1.0, 2.0], "c": [10, 20]}, index=[1, 3])


# ---- alignment of frame and Series operands ----


@pytest.mark.parametrize(
    "make, expected, rows, cols",
    [
        (lambda f, o: f + o, [[NAN] * 3, [NAN, 6.0, NAN], [NAN] * 3, [NAN] * 3], [0, 1, 2, 3], ["a", "b", "c"]),
        (lambda f, o: o - f, [[NAN] * 3, [NAN, -4.0, NAN], [NAN] * 3, [NAN] * 3], [0, 1, 2, 3], ["a", "b", "c"]),
        (lambda f, o: f + qv.DataFrame({"a": [1, 2], "b": [1, 2]}), [[2.0, 5.0], [4.0, 7.0], [NAN, NAN]], [0, 1, 2],
         ["a", "b"]),
        (lambda f, o: f + qv.DataFrame({"a": [1, 2, 3]}), [[2, NAN], [4, NAN], [6, NAN]], [0, 1, 2], ["a", "b"]),
        # A Series lies along the columns, never along the rows.
        (lambda f, o: f + qv.Series([10, 100], index=["b", "c"]), [[NAN, 14.0, NAN], [NAN, 15.0, NAN], [NAN, 16.0, NAN]],
         [0, 1, 2], ["a", "b", "c"]),
        (lambda f, o: qv.Series([10, 100], index=["a", "b"]) - f, [[9, 96.0], [8, 95.0], [7, 94.0]], [0, 1, 2],
         ["a", "b"]),
        # Unmatched labels are sorted by their text.
        (lambda f, o: f * qv.Series([1, 2, 3]), [[NAN] * 5] * 3, [0, 1, 2], [0, 1, 2, "a", "b"]),
    ],
)
def test_operands_with_other_labels_align_on_the_outer_union(df, other, make, expected, rows, cols):
    result = make(df, other)
    assert same_cells(cells(result), expected)
    assert list(result.index) == rows and list(result.columns) == cols
    assert cells(df) == [[1, 4.0], [2, 5.0], [3, 6.0]]


def test_repeated_column_labels_that_cannot_align_are_refused(df):
    with pytest.raises(ValueError, match="cannot reindex on an axis with duplicate labels"):
        df + qv.DataFrame([[1, 2]], columns=["a", "a"])


# ---- list-like operands ----


@pytest.mark.parametrize(
    "operand, expected",
    [
        ([10, 100], [[11, 104.0], [12, 105.0], [13, 106.0]]),
        ((10, 100), [[11, 104.0], [12, 105.0], [13, 106.0]]),
        (np.array([10, 100]), [[11, 104.0], [12, 105.0], [13, 106.0]]),
        (np.array([[1, 2], [3, 4], [5, 6]]), [[2, 6.0], [5, 9.0], [8, 12.0]]),
        # No dimension: a scalar.
        (np.array(5), [[6, 9.0], [7, 10.0], [8, 11.0]]),
    ],
)
def test_list_likes_lie_along_the_columns(df, operand, expected):
    assert same_cells(cells(df + operand), expected)


@pytest.mark.parametrize(
    "frame, operand, error, message",
    [
        (qv.DataFrame({"a": [1], "b": [2], "c": [3]}), [1, 2], ValueError,
         r"^Unable to coerce to Series, length must be 3: given 2$"),
        # The row count never stands in for the column count.
        (qv.DataFrame({"a": [1, 2], "b": [1, 2], "c": [1, 2]}), np.array([1, 2]), ValueError,
         r"^Unable to coerce to Series, length must be 3: given 2$"),
        (qv.DataFrame({"a": [1, 2], "b": [1, 2], "c": [1, 2]}), np.ones((3, 2)), ValueError,
         r"^Unable to coerce to DataFrame, shape must be \(2, 3\): given \(3, 2\)$"),
        (qv.DataFrame({"a": [1]}), np.ones((1, 1, 1)), TypeError, r"^Unsupported operand type for \+$"),
        (qv.DataFrame({"a": [1]}), None, TypeError, r"^Unsupported operand type for \+$"),
        (qv.DataFrame({"a": [1]}), object(), TypeError, r"^Unsupported operand type for \+$"),
    ],
)
def test_operands_that_cannot_be_shaped(frame, operand, error, message):
    with pytest.raises(error, match=message):
        frame + operand


def test_the_flexible_method_names_itself_in_messages(df):
    with pytest.raises(TypeError, match="^Unsupported operand type for add$"):
        df.add(None)
    with pytest.raises(TypeError, match="^Unsupported operand type for rtruediv$"):
        df.rtruediv(object())


# ---- flexible methods: axis and level ----


@pytest.mark.parametrize("axis", [0, "index", "rows"])
def test_axis_zero_lays_a_series_along_the_rows(df, axis):
    result = df.add(qv.Series([1, 2, 3]), axis=axis)
    assert cells(result) == [[2, 5.0], [4, 7.0], [6, 9.0]]


@pytest.mark.parametrize("axis", [None, 1, "columns"])
def test_axis_one_or_absent_lays_a_series_along_the_columns(df, axis):
    result = df.sub(qv.Series([1, 10], index=["a", "b"]), axis=axis)
    assert cells(result) == [[0, -6.0], [1, -5.0], [2, -4.0]]


def test_axis_leaves_other_operands_alone(df):
    # A list is always along the columns; a bad axis is still refused.
    assert cells(df.add([1, 2], axis=0)) == cells(df + [1, 2])
    assert cells(df.add(df, axis=0)) == cells(df + df)
    with pytest.raises(ValueError, match="^No axis named 2 for object type DataFrame$"):
        df.add(1, axis=2)


@pytest.mark.parametrize(
    "level, error, message",
    [
        (1, IndexError, "^Too many levels: Index has only 1 level, not 2$"),
        (-2, IndexError, "^Too many levels: Index has only 1 level, -2 is not a valid level number$"),
        ("x", KeyError, r"Requested level \(x\) does not match index name \(None\)"),
    ],
)
def test_level_against_flat_labels(df, level, error, message):
    with pytest.raises(error, match=message):
        df.mul(qv.Series([1, 2], index=["a", "b"]), level=level)


def test_level_naming_the_flat_labels_changes_nothing(df):
    s = qv.Series([1, 2], index=["a", "b"])
    assert cells(df.add(s, level=0)) == cells(df + s)
    assert cells(df.add(s, level=-1)) == cells(df + s)
    # Scalars pay no attention to the level.
    assert cells(df.add(1, level=1)) == cells(df + 1)


@pytest.fixture
def hier():
    return qv.DataFrame({"k": ["x", "x", "y", "y"], "j": [1, 2, 1, 2], "v": [1.0, 2.0, 3.0, 4.0]}).set_index(["k", "j"])


@pytest.mark.parametrize(
    "make",
    [
        lambda h: h.add(qv.Series([10.0, 20.0], index=["x", "y"]), axis=0, level=0),
        lambda h: h.add(qv.Series([10.0, 20.0], index=["x", "y"]), axis="index", level="k"),
        lambda h: h.add(qv.DataFrame({"v": [10.0, 20.0]}, index=["x", "y"]), level=0),
    ],
)
def test_level_spreads_the_operand_over_one_level_of_the_rows(hier, make):
    result = make(hier)
    assert cells(result) == [[11.0], [12.0], [23.0], [24.0]]
    assert isinstance(result.index, qv.MultiIndex)
    assert list(result.index) == [("x", 1), ("x", 2), ("y", 1), ("y", 2)]


def test_level_spreads_a_series_over_one_level_of_the_columns(hier):
    wide = hier.T
    for kwargs in ({"level": 0}, {"axis": 1, "level": "k"}):
        result = wide.add(qv.Series([10.0, 20.0], index=["x", "y"]), **kwargs)
        assert cells(result) == [[11.0, 12.0, 23.0, 24.0]]
        assert list(result.columns) == [("x", 1), ("x", 2), ("y", 1), ("y", 2)]
    with pytest.raises(KeyError, match="Level zz not found"):
        wide.add(qv.Series([1.0]), level="zz")


def test_row_hierarchy_survives_a_series_along_the_columns(hier):
    result = hier.add(qv.Series([1.0], index=["v"]))
    assert isinstance(result.index, qv.MultiIndex) and cells(result) == [[2.0], [3.0], [4.0], [5.0]]


# ---- flexible methods: fill_value ----


@pytest.mark.parametrize(
    "method, fill, expected",
    [
        ("add", 0, [[1.0, 4.0, NAN], [2.0, 6.0, 10.0], [3.0, 6.0, NAN], [NAN, 2.0, 20.0]]),
        ("radd", 0, [[1.0, 4.0, NAN], [2.0, 6.0, 10.0], [3.0, 6.0, NAN], [NAN, 2.0, 20.0]]),
        ("sub", 0, [[1.0, 4.0, NAN], [2.0, 4.0, -10.0], [3.0, 6.0, NAN], [NAN, -2.0, -20.0]]),
        ("rsub", 0, [[-1.0, -4.0, NAN], [-2.0, -4.0, 10.0], [-3.0, -6.0, NAN], [NAN, 2.0, 20.0]]),
        ("mul", 2, [[2.0, 8.0, NAN], [4.0, 5.0, 20.0], [6.0, 12.0, NAN], [NAN, 4.0, 40.0]]),
        ("add", True, [[2.0, 5.0, NAN], [3.0, 6.0, 11.0], [4.0, 7.0, NAN], [NAN, 3.0, 21.0]]),
    ],
)
def test_fill_value_stands_in_for_a_cell_missing_on_one_side(df, other, method, fill, expected):
    result = getattr(df, method)(other, fill_value=fill)
    assert same_cells(cells(result), expected)
    assert list(result.index) == [0, 1, 2, 3] and list(result.columns) == ["a", "b", "c"]


def test_fill_value_against_the_pair_of_columns():
    left = qv.DataFrame({"a": [1.0, None, None]})
    right = qv.DataFrame({"a": [None, 2.0, None]})
    assert same_cells(cells(left.add(right, fill_value=10)), [[11.0], [12.0], [NAN]])


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda f, o: f.add(qv.Series([1, 2], index=["a", "b"]), fill_value=0), NotImplementedError,
         r"^fill_value 0 not supported\.$"),
        (lambda f, o: f.sub(qv.Series([1, 2], index=["a", "b"]), fill_value="z"), NotImplementedError,
         r"^fill_value 'z' not supported\.$"),
        (lambda f, o: f.add(o, fill_value="x"), NotImplementedError,
         r"^DataFrame\.add\(fill_value=x\) that is not a number is not supported by quorvin yet$"),
        (lambda f, o: f.div(o, fill_value=math.nan), NotImplementedError,
         r"^DataFrame\.div\(fill_value=NaN\) that is not a number is not supported by quorvin yet$"),
        # The number test comes first.
        (lambda f, o: f.pow(o, fill_value="x"), NotImplementedError, r"^DataFrame\.pow\(fill_value=x\) that is not"),
        (lambda f, o: f.pow(o, fill_value=1), NotImplementedError,
         r"^DataFrame\.pow\(fill_value=\.\.\.\) against a DataFrame is not supported by quorvin yet$"),
        (lambda f, o: f.rpow(o, fill_value=1), NotImplementedError, r"^DataFrame\.rpow\(fill_value=\.\.\.\) against"),
    ],
)
def test_fill_value_refusals(df, other, call, error, message):
    with pytest.raises(error, match=message):
        call(df, other)


def test_fill_value_with_a_scalar_fills_self_first():
    frame = qv.DataFrame({"a": [1.0, None], "b": [None, 2.0]})
    assert cells(frame.add(5, fill_value=0)) == [[6.0, 5.0], [5.0, 7.0]]
    assert same_cells(cells(frame.radd(1, fill_value=None)), cells(1 + frame))


# ---- flexible methods: names, spellings, divmod ----


@pytest.mark.parametrize(
    "method, same_as",
    [
        ("add", lambda f, o: f + o), ("radd", lambda f, o: o + f),
        ("sub", lambda f, o: f - o), ("subtract", lambda f, o: f - o), ("rsub", lambda f, o: o - f),
        ("mul", lambda f, o: f * o), ("multiply", lambda f, o: f * o), ("rmul", lambda f, o: o * f),
        ("truediv", lambda f, o: f / o), ("div", lambda f, o: f / o), ("divide", lambda f, o: f / o),
        ("rtruediv", lambda f, o: o / f), ("rdiv", lambda f, o: o / f),
        ("floordiv", lambda f, o: f // o), ("rfloordiv", lambda f, o: o // f),
        ("mod", lambda f, o: f % o), ("rmod", lambda f, o: o % f),
        ("pow", lambda f, o: f ** o), ("rpow", lambda f, o: o ** f),
    ],
)
def test_every_flexible_method_matches_its_operator(df, method, same_as):
    for operand in (3, qv.Series([2, 3], index=["a", "b"]), df + 1):
        got, expected = getattr(df, method)(operand), same_as(df, operand)
        assert same_cells(cells(got), cells(expected)) and dtypes(got) == dtypes(expected)


def test_flexible_method_signature(df):
    with pytest.raises(TypeError, match="missing"):
        df.add()
    with pytest.raises(TypeError, match="got an unexpected keyword argument 'bogus'"):
        df.mul(1, bogus=2)
    assert cells(df.add(1, 1, None, None)) == cells(df + 1)


def test_divmod_methods_give_two_frames(df):
    q, r = df.divmod(2)
    assert cells(q) == cells(df // 2) and cells(r) == cells(df % 2)
    rq, rr = df.rdivmod(7)
    assert cells(rq) == cells(7 // df) and cells(rr) == cells(7 % df)
    with pytest.raises(TypeError):
        df.divmod(2, axis=0)


# ---- narrow widths ----


def narrow(**columns):
    return qv.DataFrame({k: np.array(v[0], dtype=v[1]) for k, v in columns.items()})


@pytest.mark.parametrize(
    "left, right, op, kind",
    [
        ("int8", "int8", "add", "int8"),
        ("int8", "int16", "add", "int16"),
        ("uint8", "int8", "sub", "int16"),
        ("int8", "uint8", "mul", "int16"),
        ("uint32", "int8", "add", "int64"),
        ("float32", "int16", "add", "float32"),
        ("float32", "int32", "add", "float64"),
        ("float32", "float32", "mul", "float32"),
        ("bool", "int8", "add", "int8"),
        ("int8", "int8", "truediv", "float64"),
        ("float32", "float32", "truediv", "float32"),
        # Float 64 has no narrow width: the engine's dtype stands.
        ("uint64", "int64", "add", "int64"),
    ],
)
def test_frame_with_frame_keeps_numpy_widths(left, right, op, kind):
    a = narrow(x=([1, 2], left))
    b = narrow(x=([1, 1], right))
    assert dtypes(getattr(a, op)(b)) == [kind]
    if left != "bool":
        assert dtypes(getattr(a, op)(b, fill_value=0)) == [kind]


def test_widths_are_kept_per_column():
    a = narrow(x=([1, 2], "int8"), y=([1.5, 2.5], "float32"), z=([1, 2], "uint8"))
    b = narrow(x=([1, 2], "int16"), y=([1, 2], "int32"), z=([1, 2], "int8"))
    result = a + b
    assert dtypes(result) == ["int16", "float64", "int16"]
    assert cells(result) == [[2.0, 2.5, 2.0], [4.0, 4.5, 4.0]]
    # A column the right frame lacks keeps the engine's dtype.
    assert dtypes(a + narrow(x=([1, 1], "int8"))) == ["int8", "float64", "float64"]


def test_repeated_labels_pair_widths_by_position():
    a = narrow(p=([1, 2], "int8"), q=([1, 2], "int64"))
    a.columns = ["p", "p"]
    result = a + a
    assert dtypes(result) == ["int8", "int64"] and cells(result) == [[2, 2], [4, 4]]


def test_frame_with_number_follows_the_series_rules_per_column():
    a = narrow(x=([1, 2], "int8"), y=([1.5, 2.5], "float32"), z=([1, 2], "uint8"))
    assert dtypes(a + 1) == ["int8", "float32", "uint8"]
    assert dtypes(a / 2) == ["float64", "float32", "float64"]
    assert list((a * 2).columns) == ["x", "y", "z"]


# ---- boolean columns ----


def test_modulo_of_two_boolean_frames_gives_int8():
    flags = qv.DataFrame({"x": [True, False], "n": [1, 2]})
    result = flags % qv.DataFrame({"x": [True, True], "n": [2, 2]})
    assert dtypes(result) == ["int8", "int64"] and cells(result) == [[0, 1], [0, 0]]


# ---- object columns ----


def test_object_columns_are_computed_in_python():
    frame = qv.DataFrame({"s": ["ab", "c"], "n": [1, 2]})
    result = frame * 2
    assert cells(result) == [["abab", 2], ["cc", 4]] and list(result.columns) == ["s", "n"]
    # Python's own refusal comes first, before the number columns are tried.
    with pytest.raises(TypeError, match="str"):
        frame + None


def test_text_operand_reaches_text_columns():
    assert cells(qv.DataFrame({"s": ["x", "y"]}) + "z") == [["xz"], ["yz"]]
