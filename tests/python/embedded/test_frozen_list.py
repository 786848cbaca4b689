import copy
import pickle

import pytest

from embedded_source import load

FrozenList = load("frozen_list").FrozenList
MESSAGE = "'FrozenList' does not support mutable operations."


@pytest.mark.parametrize("mutate", [
    lambda f: f.append(3),
    lambda f: f.extend([3]),
    lambda f: f.insert(0, 3),
    lambda f: f.pop(),
    lambda f: f.remove(1),
    lambda f: f.sort(),
    lambda f: f.sort(key=abs, reverse=True),
    lambda f: f.reverse(),
    lambda f: f.clear(),
    lambda f: f.__setitem__(0, 9),
    lambda f: f.__setitem__(slice(0, 1), [9]),
    lambda f: f.__delitem__(0),
    lambda f: f.__iadd__([3]),
    lambda f: f.__imul__(2),
])
def test_mutation_is_refused_and_leaves_the_list(mutate):
    f = FrozenList([1, 2])
    with pytest.raises(TypeError) as info:
        mutate(f)
    assert str(info.value) == MESSAGE
    assert list(f) == [1, 2]


def test_augmented_assignment_is_refused():
    f = FrozenList([1, 2])
    with pytest.raises(TypeError, match="does not support mutable operations"):
        f += [3]
    with pytest.raises(TypeError, match="does not support mutable operations"):
        f *= 2
    assert list(f) == [1, 2]


def test_subclass_names_itself_in_the_refusal():
    class Names(FrozenList):
        pass

    with pytest.raises(TypeError) as info:
        Names([1]).append(2)
    assert str(info.value) == "'Names' does not support mutable operations."


def test_derived_lists_keep_the_class():
    f = FrozenList([1, 2, 3])
    cases = [
        (f[1:], [2, 3]),
        (f + [4], [1, 2, 3, 4]),
        (f + (4,), [1, 2, 3, 4]),
        ([0] + f, [0, 1, 2, 3]),
        ((0,) + f, [0, 1, 2, 3]),
        (f * 2, [1, 2, 3, 1, 2, 3]),
        (2 * f, [1, 2, 3, 1, 2, 3]),
        (f.union([2, 3, 3, 4]), [1, 2, 3, 4]),
        (FrozenList([1, 2]).union([2, 3, 3]), [1, 2, 3, 3]),
        (FrozenList([1, 2, 1, 3]).difference([3]), [1, 2, 1]),
    ]
    for got, want in cases:
        assert type(got) is FrozenList
        assert list(got) == want
    assert f[0] == 1 and f[-1] == 3
    assert type(f.copy()) is list


def test_hash_is_the_tuple_hash():
    assert hash(FrozenList(["a"])) == hash(("a",))
    assert hash(FrozenList([1, 2])) == hash((1, 2))
    assert {FrozenList([1]): "x"}[FrozenList([1])] == "x"
    with pytest.raises(TypeError):
        hash(FrozenList([[1]]))


def test_text_forms():
    f = FrozenList(["a", ("b", 1)])
    assert str(f) == "['a', ('b', 1)]"
    assert repr(f) == "FrozenList(['a', ('b', 1)])"
    assert repr(FrozenList(["a", None])) == "FrozenList(['a', None])"
    # One-element tuples show no trailing comma; bytes and dicts by str; nested lists bracketed.
    assert str(FrozenList([("x",), b"y", {"k": 1}, [1, "z"]])) == \
        "[('x'), b'y', {'k': 1}, [1, 'z']]"
    assert repr(FrozenList([])) == "FrozenList([])"


def test_pickle_and_copy_keep_class_and_items():
    f = FrozenList(["a", 1])
    assert f.__reduce__() == (FrozenList, (["a", 1],))
    for clone in (copy.copy(f), copy.deepcopy(f)):
        assert type(clone) is FrozenList and list(clone) == ["a", 1]
    assert FrozenList.__module__ == "quorvin._frozen_list"
    again = pickle.loads(pickle.dumps(f))
    assert type(again) is FrozenList and list(again) == ["a", 1]


def test_equality_and_order_are_the_list_ones():
    assert FrozenList([1, 2]) == [1, 2]
    assert FrozenList([1]) < FrozenList([2])
    assert len(FrozenList("abc")) == 3


def test_calling_init_again_does_not_refill():
    f = FrozenList([1, 2])
    f.__init__([9])
    assert list(f) == [1, 2]
    assert list(FrozenList()) == [] and list(FrozenList((x for x in "ab"))) == ["a", "b"]
