"""Fixtures of the roxu module's tests: a loopback address for each test, roxu-sim on it, and
the panel's commands as the robot must receive them."""

import itertools
import os
import pathlib

import pytest

import roxu

# Each ctest test (one a file) has a network 127.0.N of its own; each test one address of it.
_NETWORK = os.environ.get("ROXU_TEST_NET", "127.0.132")
_HOSTS = itertools.count(1)
_WIRE_TABLE = pathlib.Path(os.environ.get(
    "ROXU_WIRE_TABLE", pathlib.Path(__file__).resolve().parent.parent / "support" / "WireTable.txt"))


# The top of each network, which next_address never reaches, for a scan of its own.
SCAN_NETWORK = f"{_NETWORK}.240/28"


def scan_address(host):
    return f"{_NETWORK}.{240 + host}"


def next_address():
    host = next(_HOSTS)
    assert host < 240, "more tests in this file than addresses in its network"
    return f"{_NETWORK}.{host}"


@pytest.fixture
def address():
    """A loopback address no other test uses."""
    return next_address()


@pytest.fixture
def sim(address):
    """roxu-sim answering as a model 7 on the test's address."""
    with roxu.Sim(address) as running:
        yield running


def commands_of(log):
    """What a log holds besides the questions."""
    return [line for line in log if not line.startswith("PRINT:")]


def read_wire_table():
    """The rows of tests/support/WireTable.txt, each a dict by the table's column names."""
    rows, names = [], None
    for line in _WIRE_TABLE.read_text().splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        cells = [cell.strip() for cell in line.split("|")]
        if names is None:
            names = cells
        else:
            rows.append(dict(zip(names, cells)))
    return rows
