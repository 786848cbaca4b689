# Row-wise concat writes range pieces' labels from their runs; the labels must equal the
# pieces' labels in order, whatever mix of ranges, stepped ranges and plain integers.
import quorvin as qv


def test_range_pieces_give_their_labels_in_order():
    a = qv.DataFrame({"v": [1.0, 2.0, 3.0]})
    b = qv.DataFrame({"v": [float(i) for i in range(20)]}).iloc[10:0:-5]
    b = b.assign(v=[4.0, 5.0])
    c = qv.DataFrame({"v": [6.0, 7.0]}, index=[-3, 99])
    d = qv.DataFrame({"v": [0.0] * 7}).iloc[5:7].assign(v=[8.0, 9.0])
    out = qv.concat([a, b, c, d])
    assert list(out.index) == [0, 1, 2, 10, 5, -3, 99, 5, 6]
    assert out["v"].to_numpy().tolist() == [float(i) for i in range(1, 10)]


def test_empty_and_sliced_range_pieces():
    big = qv.DataFrame({"v": list(range(10))})
    out = qv.concat([big.iloc[2:8:3], qv.DataFrame({"v": []}), big.iloc[:2]])
    assert list(out.index) == [2, 5, 0, 1]
