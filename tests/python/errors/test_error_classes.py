import warnings

import pytest

import quorvin

BASES = {
    "ParserError": ValueError, "MergeError": ValueError, "NullFrequencyError": ValueError,
    "OutOfBoundsDatetime": ValueError, "OutOfBoundsTimedelta": ValueError,
    "EmptyDataError": ValueError, "DataError": Exception, "UnsortedIndexError": KeyError,
    "SettingWithCopyError": ValueError, "SpecificationError": Exception,
    "UndefinedVariableError": NameError, "UnsupportedFunctionCall": ValueError,
    "DatabaseError": OSError, "DuplicateLabelError": ValueError, "IndexingError": Exception,
    "IntCastingNaNError": ValueError, "InvalidIndexError": Exception,
    "AbstractMethodError": NotImplementedError, "DtypeWarning": UserWarning,
    "CategoricalConversionWarning": UserWarning, "ChainedAssignmentError": UserWarning,
    "SettingWithCopyWarning": UserWarning, "PerformanceWarning": UserWarning,
    "ParserWarning": UserWarning, "IncompatibilityWarning": UserWarning,
    "AttributeConflictWarning": UserWarning,
}


@pytest.mark.parametrize("name,base", sorted(BASES.items()))
def test_class_shape(name, base):
    cls = getattr(quorvin.errors, name)
    assert cls.__bases__ == (base,)
    assert cls.__doc__ is None
    assert cls.__qualname__ == name
    assert cls.__module__ == "quorvin.errors"


def test_handlers_of_the_base_class_catch_them():
    with pytest.raises(ValueError, match="bad"):
        raise quorvin.errors.ParserError("bad")
    with pytest.raises(KeyError):
        raise quorvin.errors.UnsortedIndexError("k")
    err = quorvin.errors.UndefinedVariableError("x")
    assert isinstance(err, NameError) and str(err) == "x"


def test_unregistered_classes_stay_unregistered():
    for name in ["DateParseError", "IncompatibleFrequency", "PanicException"]:
        assert not hasattr(quorvin.errors, name)


def test_warning_classes_work_with_the_warning_machinery():
    with pytest.warns(quorvin.errors.PerformanceWarning, match="slow"):
        warnings.warn("slow", quorvin.errors.PerformanceWarning)


@pytest.mark.parametrize(
    "call,message",
    [
        (lambda: quorvin.get_option(), "get_option() missing 1 required positional argument: 'pat'"),
        (lambda: quorvin.get_option("display.max_rows", colour=1),
         "get_option() got an unexpected keyword argument 'colour'"),
        (lambda: quorvin.get_option("a", "b"),
         "get_option() takes 1 positional argument but 2 were given"),
        (lambda: quorvin.get_option("display.max_rows", pat="x"),
         "get_option() got multiple values for argument 'pat'"),
        (lambda: quorvin.set_option("display.max_rows", 10, foo=1),
         "set_option() got an unexpected keyword argument 'foo'"),
        (lambda: quorvin.reset_option("display.max_rows", 1),
         "reset_option() takes from 0 to 1 positional arguments but 2 were given"),
        (lambda: quorvin.describe_option("max_rows", False, 3),
         "describe_option() takes from 0 to 2 positional arguments but 3 were given"),
        (lambda: quorvin.option_context(x=1),
         "option_context() got an unexpected keyword argument 'x'"),
        (lambda: quorvin._restore("NA"), "_restore() missing 1 required positional argument: 'payload'"),
        (lambda: quorvin._restore("NA", (), kind=1), "_restore() got multiple values for argument 'kind'"),
    ],
)
def test_keyword_checks_raise_the_binding_texts(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message


def test_arguments_given_by_keyword_bind_like_positionals():
    assert quorvin.get_option(pat="display.max_rows") == quorvin.get_option("display.max_rows")
    text = quorvin.describe_option(_print_desc=False, pat="display.max_rows")
    assert text.startswith("display.max_rows : ")
