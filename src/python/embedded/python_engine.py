"""Evaluates eval/query expressions that the native expression language cannot parse.

The text goes through Python's own parser; and/or/not become elementwise &, | and ~,
comparison chains become pairwise comparisons joined by &, and every bare name resolves
through the frame (local values, back-quoted columns, columns, index levels, "index").
"""

import ast
import builtins
import io
import string
import tokenize

_LOCAL = "__qv_local_"
_BACKTICK = "__qv_backtick_"
_INTERNAL = "__qv_"
_FORMAT_METHODS = ("format", "format_map")
# Native code called from an expression imports through the frame's built-ins; the
# expression itself cannot name __import__ (dunder names are refused).
_BUILTINS = {"__import__": builtins.__import__}


def _prepare(expr):
    """Replaces @name by a private local name and `quoted names` by placeholders."""
    out = []
    backticks = {}
    quote = None
    i = 0
    n = len(expr)
    while i < n:
        c = expr[i]
        if quote is not None:
            out.append(c)
            if c == quote:
                quote = None
            i += 1
        elif c == "'" or c == '"':
            quote = c
            out.append(c)
            i += 1
        elif c == "`" and expr.find("`", i + 1) >= 0:
            end = expr.find("`", i + 1)
            key = f"{_BACKTICK}{len(backticks)}"
            backticks[key] = expr[i + 1:end]
            out.append(key)
            i = end + 1
        elif c == "@":
            j = i + 1
            while j < n and (expr[j].isalnum() or expr[j] == "_"):
                j += 1
            out.append(_LOCAL + expr[i + 1:j])
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out), backticks


def _call(name, args):
    return ast.Call(func=ast.Name(id=name, ctx=ast.Load()), args=args, keywords=[])


def _fold(parts, op):
    result = parts[0]
    for part in parts[1:]:
        result = ast.BinOp(left=result, op=op(), right=part)
    return result


class _Rewrite(ast.NodeTransformer):
    def visit_Attribute(self, node):
        self.generic_visit(node)
        if node.attr in _FORMAT_METHODS and isinstance(node.ctx, ast.Load):
            call = _call("__qv_format_method", [node.value, ast.Constant(node.attr)])
            return ast.copy_location(call, node)
        return node

    def visit_BoolOp(self, node):
        self.generic_visit(node)
        op = ast.BitAnd if isinstance(node.op, ast.And) else ast.BitOr
        return ast.copy_location(_fold(node.values, op), node)

    def visit_UnaryOp(self, node):
        self.generic_visit(node)
        if isinstance(node.op, ast.Not):
            return ast.copy_location(ast.UnaryOp(op=ast.Invert(), operand=node.operand), node)
        return node

    def visit_Compare(self, node):
        self.generic_visit(node)
        operands = [node.left] + list(node.comparators)
        parts = []
        for i, op in enumerate(node.ops):
            left, right = operands[i], operands[i + 1]
            if isinstance(op, ast.In):
                parts.append(_call("__qv_in", [left, right]))
            elif isinstance(op, ast.NotIn):
                parts.append(_call("__qv_not_in", [left, right]))
            else:
                parts.append(ast.Compare(left=left, ops=[op], comparators=[right]))
        return ast.copy_location(_fold(parts, ast.BitAnd), node)


# Attributes of generators, coroutines, frames and tracebacks: a running generator's
# gi_frame.f_back chain leads to the caller's frames and their f_globals / f_builtins.
_FRAME_ATTRIBUTE_PREFIXES = ("gi_", "cr_", "ag_", "f_", "tb_")


def _refuse_dunders(tree):
    # Attribute chains such as ().__class__.__base__ would reach any class of the process.
    for node in ast.walk(tree):
        if isinstance(node, ast.Attribute) and node.attr.startswith("__"):
            raise ValueError(
                f"expression may not access the attribute '{node.attr}': "
                "names beginning with '__' are not allowed")
        if isinstance(node, ast.Attribute) and node.attr.startswith(_FRAME_ATTRIBUTE_PREFIXES):
            raise ValueError(
                f"expression may not access the attribute '{node.attr}': "
                "attributes of frames and generators are not allowed")
        if (isinstance(node, ast.Name) and node.id.startswith("__")
                and not node.id.startswith(_INTERNAL)):
            raise ValueError(
                f"expression may not use the name '{node.id}': "
                "names beginning with '__' are not allowed")


def _plain_format_fields(text):
    for _, field, format_spec, _ in string.Formatter().parse(text):
        if field is not None and ("." in field or "[" in field):
            return False
        if format_spec and not _plain_format_fields(format_spec):
            return False
    return True


def _format_method(obj, name):
    # Field paths ('{0.__globals__}', '{0[key]}') would read attributes that the dunder
    # check never sees.
    if isinstance(obj, str) and not _plain_format_fields(obj):
        raise ValueError(
            "expression may not use a format string with attribute or index fields")
    return getattr(obj, name)


def _list_like(x):
    return hasattr(x, "__iter__") and not isinstance(x, (str, bytes))


def _in(x, y):
    try:
        return x.isin(y)
    except AttributeError:
        pass
    if _list_like(x):
        try:
            return y.isin(x)
        except AttributeError:
            pass
    return x in y


def _not_in(x, y):
    try:
        return ~x.isin(y)
    except AttributeError:
        pass
    if _list_like(x):
        try:
            return ~y.isin(x)
        except AttributeError:
            pass
    return x not in y


class _Names(dict):
    """Resolves each bare name afresh at every lookup; nothing is stored."""

    def __init__(self, frame, local_values, backticks, undefined):
        super().__init__(__qv_in=_in, __qv_not_in=_not_in, __qv_format_method=_format_method)
        self._frame = frame
        self._local_values = local_values
        self._backticks = backticks
        self._undefined = undefined

    def __missing__(self, name):
        frame = self._frame
        if name.startswith(_LOCAL):
            local = name[len(_LOCAL):]
            if local in self._local_values:
                return self._local_values[local]
            raise self._undefined(f"name '{local}' is not defined")
        if name in self._backticks:
            return frame[self._backticks[name]]
        for label in frame.columns:
            if isinstance(label, str) and label == name:
                return frame[name]
        index = frame.index
        for position, level_name in enumerate(index.names):
            if level_name is not None and level_name == name:
                series = index.get_level_values(position).to_series()
                series.index = index
                return series
        if name == "index":
            return index.to_series()
        raise self._undefined(f"name '{name}' is not defined")


def evaluate(expr, frame, local_values, undefined):
    text, backticks = _prepare(expr.strip())
    for _ in tokenize.generate_tokens(io.StringIO(text).readline):
        pass
    tree = _Rewrite().visit(ast.parse(text, mode="eval"))
    ast.fix_missing_locations(tree)
    _refuse_dunders(tree)
    code = compile(tree, "<expr>", "eval")
    names = _Names(frame, local_values, backticks, undefined)
    # The expression's own code (lambdas, comprehensions) looks free names up in these
    # globals, so a built-in namespace with only the import hook keeps every built-in out
    # of reach by name.
    return eval(code, {"__builtins__": _BUILTINS}, names)
