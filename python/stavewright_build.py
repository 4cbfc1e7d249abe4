"""The build backend of `pip install .` and `python3 -m build` (PEP 517): builds the extension
stavewright._stavewright with CMake for the Python that runs it, the library and the binding only (no
programs, examples or test suites), and packs it with the package, its stub and py.typed into a wheel.
It needs CMake 3.25, a C++20 compiler, this Python's headers and pybind11's CMake package (Debian's
pybind11-dev), and nothing from the network. STAVEWRIGHT_CMAKE_ARGS adds arguments to the configure step."""

import base64
import hashlib
import io
import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys
import sysconfig
import tarfile
import tempfile
import zipfile

SOURCE = pathlib.Path(__file__).resolve().parent.parent
NAME = "stavewright"
SUMMARY = "Write LilyPond scores from plain calls, engraved into PDF and MIDI by LilyPond"


def _version():
    text = (SOURCE / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"project\(Stavewright VERSION ([0-9.]+)", text).group(1)


def _tag():
    """The wheel's tag for this interpreter: cp311-cp311-linux_x86_64 and the like."""
    version = f"{sys.version_info.major}{sys.version_info.minor}"
    if sys.implementation.name == "cpython":
        interpreter = abi = "cp" + version
        if sysconfig.get_config_var("Py_DEBUG"):
            abi += "d"
    else:
        interpreter = sys.implementation.name[:2] + version
        abi = (sysconfig.get_config_var("SOABI") or "none").replace("-", "_").replace(".", "_")
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return f"{interpreter}-{abi}-{platform}"


def _metadata():
    return (f"Metadata-Version: 2.1\nName: {NAME}\nVersion: {_version()}\nSummary: {SUMMARY}\n"
            "Requires-Python: >=3.9\n")


def _dist_info():
    return f"{NAME}-{_version()}.dist-info"


def _build_module(build):
    generator = ["-G", "Ninja"] if shutil.which("ninja") else []
    configure = [
        "cmake", "-S", str(SOURCE), "-B", str(build), *generator,
        "-DCMAKE_BUILD_TYPE=Release",
        f"-DPython_EXECUTABLE={sys.executable}",
        "-DSTAVEWRIGHT_PYTHON=ON",
        "-DSTAVEWRIGHT_PROGRAMS=OFF", "-DSTAVEWRIGHT_EXAMPLES=OFF", "-DSTAVEWRIGHT_TESTS=OFF",
        "-DSTAVEWRIGHT_INSTALL=OFF", "-DSTAVEWRIGHT_WERROR=OFF",
        *shlex.split(os.environ.get("STAVEWRIGHT_CMAKE_ARGS", "")),
    ]
    # pip shows a backend's output only with -v or when it fails: the compiler's lines go to stderr.
    subprocess.run(configure, check=True, stdout=sys.stderr)
    subprocess.run(["cmake", "--build", str(build), "--target", "stavewright_python", "--parallel",
                    str(os.cpu_count() or 2)], check=True, stdout=sys.stderr)
    return build / "python" / NAME


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


# PEP 517 hooks: nothing more to install for a build.
def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    folder = pathlib.Path(metadata_directory) / _dist_info()
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "METADATA").write_text(_metadata(), encoding="utf-8")
    return folder.name


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    tag = _tag()
    with tempfile.TemporaryDirectory(prefix="stavewright-build-") as scratch:
        built = _build_module(pathlib.Path(scratch) / "cmake")
        files = {f"{NAME}/__init__.py": (SOURCE / "python" / NAME / "__init__.py").read_bytes()}
        for path in sorted(built.iterdir()):
            if path.name.startswith("_stavewright") or path.name in ("__init__.pyi", "py.typed"):
                files[f"{NAME}/{path.name}"] = path.read_bytes()
        info = _dist_info()
        files[f"{info}/METADATA"] = _metadata().encode()
        files[f"{info}/WHEEL"] = (f"Wheel-Version: 1.0\nGenerator: stavewright_build\nRoot-Is-Purelib: false\n"
                                  f"Tag: {tag}\n").encode()
        record = [_record_line(name, data) for name, data in files.items()] + [f"{info}/RECORD,,"]
        files[f"{info}/RECORD"] = ("\n".join(record) + "\n").encode()
        wheel_name = f"{NAME}-{_version()}-{tag}.whl"
        with zipfile.ZipFile(pathlib.Path(wheel_directory) / wheel_name, "w", zipfile.ZIP_DEFLATED) as wheel:
            for name, data in files.items():
                entry = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
                entry.external_attr = (0o755 if name.endswith(".so") else 0o644) << 16
                entry.compress_type = zipfile.ZIP_DEFLATED
                wheel.writestr(entry, data)
    return wheel_name


def build_sdist(sdist_directory, config_settings=None):
    """The sources as git knows them (or the whole tree but build/ and .git where there is no git)."""
    base = f"{NAME}-{_version()}"
    try:
        listed = subprocess.run(["git", "-C", str(SOURCE), "ls-files", "-z"], check=True,
                                capture_output=True).stdout.decode().split("\0")
        names = [name for name in listed if name and (SOURCE / name).is_file()]
    except (OSError, subprocess.CalledProcessError):
        names = [str(path.relative_to(SOURCE)) for path in SOURCE.rglob("*") if path.is_file()
                 and not path.relative_to(SOURCE).parts[0] in ("build", ".git")]
    archive = f"{base}.tar.gz"
    with tarfile.open(pathlib.Path(sdist_directory) / archive, "w:gz") as tar:
        for name in sorted(names):
            tar.add(SOURCE / name, arcname=f"{base}/{name}", recursive=False)
        info = tarfile.TarInfo(f"{base}/PKG-INFO")
        data = _metadata().encode()
        info.size = len(data)
        tar.addfile(info, io.BytesIO(data))
    return archive
