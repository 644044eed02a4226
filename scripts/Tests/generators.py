"""Loads one of the scripts folder's generators as a module: their file names have dashes."""
import os
import types

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def load(name):
    path = os.path.join(SCRIPTS, name)
    module = types.ModuleType(name[:-3].replace("-", "_"))
    module.__file__ = path
    with open(path) as f:
        exec(compile(f.read(), path, "exec"), module.__dict__)
    return module
