"""Results as plain lists, for exact comparison in the running-value tests."""

import math

import numpy as np

import quorvin as q


def cells(obj):
    """Values with every missing marker as None."""
    out = []
    for v in obj.tolist():
        if v is None or (isinstance(v, float) and math.isnan(v)) or v is q.NaT or v is q.NA:
            out.append(None)
        else:
            out.append(v)
    return out


def frame_cells(df):
    return {c: cells(df[c]) for c in df.columns}


def dtype_name(series):
    # The masked dtype objects show their name only in the Series text.
    return repr(series).rsplit("dtype: ", 1)[1].strip().rstrip(")")


def nanos(series):
    """Durations or instants as integer nanoseconds, NaT as None."""
    return [None if np.isnat(v) else int(v.astype("int64")) for v in series.to_numpy()]
