"""What Python code sees of the module's classes: bases, subclassing, docs, instance
attributes, singletons and identity across a re-import."""
import sys
import weakref

import pytest

import quorvin as qv


def _extension_array():
    return qv.api.extensions.ExtensionArray


OPEN = ["Index", "RangeIndex", "DatetimeIndex", "TimedeltaIndex"]
FINAL = ["Series", "DataFrame", "MultiIndex", "PeriodIndex", "CategoricalIndex",
         "IntervalIndex", "Flags", "Timestamp", "Timedelta", "Period", "Interval",
         "DateOffset", "NAType", "NaTType", "Int8Dtype", "CategoricalDtype", "Categorical",
         "Grouper", "Styler", "Resampler", "HDFStore"]


@pytest.mark.parametrize("name", OPEN)
def test_index_classes_accept_python_subclasses(name):
    base = getattr(qv, name)
    sub = type("Sub", (base,), {})
    assert issubclass(sub, qv.Index)


def test_extension_array_accepts_python_subclasses():
    base = _extension_array()
    sub = type("MyArray", (base,), {})
    assert issubclass(sub, base)


@pytest.mark.parametrize("name", FINAL)
def test_other_classes_refuse_subclasses(name):
    with pytest.raises(TypeError, match="is not an acceptable base type"):
        type("Sub", (getattr(qv, name),), {})


def test_bases():
    for name in ["RangeIndex", "MultiIndex", "DatetimeIndex", "TimedeltaIndex", "PeriodIndex",
                 "CategoricalIndex", "IntervalIndex"]:
        assert getattr(qv, name).__bases__ == (qv.Index,)
    for name in ["Series", "DataFrame", "Timestamp", "NAType", "Int8Dtype"]:
        assert getattr(qv, name).__bases__ == (object,)


@pytest.mark.parametrize("name, signature", [
    ("Series", "(data=None, index=None, dtype=None, name=None, copy=None)"),
    ("DataFrame", "(data=None, index=None, columns=None, dtype=None)"),
    ("Index", "(data=None, dtype=None, copy=False, name=None, tupleize_cols=True)"),
    ("Interval", '(left, right, closed="right")'),
    ("Flags", "(obj=None, *, allows_duplicate_labels=True)"),
    ("Timestamp", "(*args, **kwargs)"),
    ("NAType", "()"),
])
def test_constructor_text_signatures(name, signature):
    cls = getattr(qv, name)
    assert cls.__text_signature__ == signature
    assert cls.__doc__ == ""  # nothing beyond the signature


@pytest.mark.parametrize("name, doc", [
    ("MultiIndex", None), ("SeriesGroupBy", "Python wrapper for Quorvin SeriesGroupBy."),
    ("Components", None), ("Rolling", None), ("SeriesStringMethods", None),
])
def test_classes_without_constructor(name, doc):
    cls = getattr(qv, name)
    assert cls.__doc__ == doc
    assert cls.__text_signature__ is None
    with pytest.raises(TypeError):
        cls()
    with pytest.raises(TypeError):
        cls.__new__(cls)


def test_instances_take_no_attributes_and_no_weak_references():
    for obj in [qv.Timestamp.max, qv.Timedelta.min, qv.NA, qv.NaT]:
        with pytest.raises(AttributeError):
            obj.custom = 1
        with pytest.raises(TypeError):
            weakref.ref(obj)


def test_class_attributes_are_fixed_instances():
    assert type(qv.Timestamp.max) is qv.Timestamp
    assert type(qv.Timedelta.min) is qv.Timedelta
    assert qv.Timestamp.max is qv.Timestamp.max
    assert qv.Timestamp.min is not qv.Timestamp.max


def test_missing_value_singletons():
    assert type(qv.NA) is qv.NAType
    assert type(qv.NaT) is qv.NaTType
    assert qv.NA is not qv.NaT


@pytest.mark.parametrize("cls_name, singleton", [("NAType", "NA"), ("NaTType", "NaT")])
def test_calling_a_singleton_class_makes_a_new_instance(cls_name, singleton):
    cls = getattr(qv, cls_name)
    first, second = cls(), cls()
    assert type(first) is cls
    assert first is not second
    assert first is not getattr(qv, singleton)
    with pytest.raises(TypeError):
        cls(1)


def test_reimport_gives_the_same_classes_and_singletons():
    before = {name: getattr(qv, name) for name in
              ["Series", "DataFrame", "Index", "NA", "NaT", "Timestamp", "Int8Dtype"]}
    max_ts = qv.Timestamp.max
    # Put every entry back afterwards, so that other tests keep seeing one module tree.
    saved = {k: v for k, v in sys.modules.items() if k == "quorvin" or k.startswith("quorvin.")}
    del sys.modules["quorvin"]
    import quorvin as again
    try:
        assert again is not qv
        for name, value in before.items():
            assert getattr(again, name) is value, name
        assert again.Timestamp.max is max_ts
    finally:
        for k in [k for k in sys.modules if k == "quorvin" or k.startswith("quorvin.")]:
            del sys.modules[k]
        sys.modules.update(saved)
