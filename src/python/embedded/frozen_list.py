"""The immutable list that holds the names of an index."""


def _pprint(item):
    if isinstance(item, str):
        return repr(item)
    if isinstance(item, tuple):
        return "(" + ", ".join(_pprint(x) for x in item) + ")"
    if isinstance(item, (bytes, dict)) or not hasattr(item, "__len__"):
        return str(item)
    try:
        items = list(iter(item))
    except TypeError:
        return str(item)
    return "[" + ", ".join(_pprint(x) for x in items) + "]"


class FrozenList(list):
    """A list whose contents cannot change after construction."""

    # Filled once in __new__: a second __init__ call would otherwise refill a frozen list.
    def __new__(cls, *args):
        self = super().__new__(cls)
        list.__init__(self, *args)
        return self

    def __init__(self, *args):
        pass

    def _disabled(self, *args, **kwargs):
        raise TypeError(f"'{type(self).__name__}' does not support mutable operations.")

    __setitem__ = __delitem__ = __iadd__ = __imul__ = _disabled
    append = extend = insert = pop = remove = sort = reverse = clear = _disabled

    def __getitem__(self, key):
        if isinstance(key, slice):
            return type(self)(list.__getitem__(self, key))
        return list.__getitem__(self, key)

    def __add__(self, other):
        return type(self)(list(self) + list(other))

    def __radd__(self, other):
        return type(self)(list(other) + list(self))

    def __mul__(self, n):
        return type(self)(list.__mul__(self, n))

    __rmul__ = __mul__

    def __hash__(self):
        return hash(tuple(self))

    def __reduce__(self):
        return type(self), (list(self),)

    def union(self, other):
        return type(self)(list(self) + [x for x in other if x not in self])

    def difference(self, other):
        other = set(other)
        return type(self)([x for x in self if x not in other])

    def __str__(self):
        return _pprint(self)

    def __repr__(self):
        return f"{type(self).__name__}({self})"
