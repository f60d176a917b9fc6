#!/usr/bin/env python3
"""The run's own environment for every test (see CMakeLists.txt here).

  test_environment.py setup ROOT
      makes ROOT afresh: ROOT/home with its XDG folders, ROOT/runtime (0700),
      ROOT/tmp.
  test_environment.py check ROOT BUILD_DIR CTEST
      after every test: fails when a test left anything in ROOT/tmp (each
      named), or when a test of BUILD_DIR (as `CTEST --show-only=json-v1`
      lists them) would not run with HOME, the XDG folders and TMPDIR inside
      ROOT, i.e. could reach the user's own home or temporary folder; then
      removes ROOT.
"""
import json
import os
import shutil
import stat
import subprocess
import sys

FIXTURE = "orl_test_env"
SELF = ("test_environment_setup", "test_environment_check")


def wanted_env(root):
    home = os.path.join(root, "home")
    return {
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_STATE_HOME": os.path.join(home, ".local", "state"),
        "XDG_RUNTIME_DIR": os.path.join(root, "runtime"),
        "TMPDIR": os.path.join(root, "tmp"),
    }


def remove(root):
    """Removes ROOT, giving every folder its permissions back first. ROOT
    lies in a shared temporary folder: anything there that is not a folder
    of this user's own is left alone, and the run fails."""
    if not os.path.lexists(root):
        return
    st = os.lstat(root)
    if not stat.S_ISDIR(st.st_mode) or st.st_uid != os.geteuid():
        raise SystemExit(f"FAIL: {root} is not a folder of this user's own; not used")
    for dirpath, dirnames, _ in os.walk(root):
        for d in dirnames:
            p = os.path.join(dirpath, d)
            if not os.path.islink(p):
                os.chmod(p, stat.S_IRWXU)
    os.chmod(root, stat.S_IRWXU)
    shutil.rmtree(root)


def setup(root):
    remove(root)
    env = wanted_env(root)
    os.mkdir(root, 0o755)
    os.chmod(root, 0o755)  # reached by the tests' unprivileged children
    for name, path in env.items():
        os.makedirs(path, exist_ok=True)
    os.chmod(env["TMPDIR"], 0o755)
    os.chmod(env["XDG_RUNTIME_DIR"], stat.S_IRWXU)
    return 0


def listed_tests(build, ctest):
    out = subprocess.run([ctest, "--show-only=json-v1"], cwd=build, check=True,
                         stdout=subprocess.PIPE).stdout
    return json.loads(out)["tests"]


def properties(test):
    return {p["name"]: p["value"] for p in test.get("properties", [])}


def unisolated(tests, root):
    """The names of the tests that would not run in the run's own folders,
    each with what is missing."""
    env = wanted_env(root)
    bad = []
    for t in tests:
        if t["name"] in SELF:
            continue
        props = properties(t)
        mods = props.get("ENVIRONMENT_MODIFICATION", [])
        if isinstance(mods, str):
            mods = [mods]
        missing = [k for k, v in env.items() if f"{k}=set:{v}" not in mods]
        fixtures = props.get("FIXTURES_REQUIRED", [])
        if isinstance(fixtures, str):
            fixtures = [fixtures]
        if FIXTURE not in fixtures:
            missing.append(f"the fixture {FIXTURE}")
        # An ENVIRONMENT of its own that sets one of them again wins over
        # the modification: it must not.
        for e in props.get("ENVIRONMENT", []) if isinstance(props.get("ENVIRONMENT"), list) else [props.get("ENVIRONMENT", "")]:
            if e.split("=", 1)[0] in env:
                missing.append(f"its own {e}")
        if missing:
            bad.append(f"{t['name']}: {', '.join(missing)}")
    return bad


def check(root, build, ctest):
    failed = False
    tmp = wanted_env(root)["TMPDIR"]
    left = sorted(os.listdir(tmp)) if os.path.isdir(tmp) else None
    if left is None:
        print(f"FAIL: {tmp} is gone: a test removed the run's temporary folder")
        failed = True
    elif left:
        print(f"FAIL: the tests left {len(left)} entries in their temporary folder {tmp}:")
        for name in left:
            print(f"  {name}")
        failed = True
    try:
        tests = listed_tests(build, ctest)
    except (OSError, subprocess.CalledProcessError, ValueError, KeyError) as e:
        print(f"FAIL: could not list the tests with {ctest} --show-only=json-v1: {e}")
        tests = None
        failed = True
    if tests is not None:
        bad = unisolated(tests, root)
        if bad:
            print(f"FAIL: {len(bad)} tests would reach the user's own home or temporary folder:")
            for line in bad:
                print(f"  {line}")
            failed = True
        else:
            print(f"{len(tests) - len(SELF)} tests ran with HOME, XDG_* and TMPDIR under {root}")
    remove(root)
    return 1 if failed else 0


def main(argv):
    if len(argv) == 3 and argv[1] == "setup":
        return setup(argv[2])
    if len(argv) == 5 and argv[1] == "check":
        return check(argv[2], argv[3], argv[4])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
