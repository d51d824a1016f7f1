"""Prefixes whose Wine session serves one scenario after another.

Wine's start in a prefix (its server, wineboot, services, device hosts and
desktop) costs more processor time than a whole scenario's runs, so the
scenario runner keeps a prefix and its session for the next scenario and puts
the prefix back as it was between them:

- its files from the template, comparing each file of drive_c with the
  template's: a file whose status changed since the last reset (its ctime,
  which no program can set back, unlike the dates that installers give their
  files), or that differs in kind, size or date, is copied again; what the
  template lacks goes;
- its registry, which the running server holds: the inspector saves the
  machine's and the user's branches in Wine's own text form, they are
  compared with those saved when the session began, and the inspector
  deletes, makes and sets what differs. The branches are saved again
  afterwards and must then equal those of the start, or the session is not
  used again.

A session that cannot be put back, or whose scenario failed, is removed,
and the next scenario gets a new one.
"""

import os
import re
import shutil
import signal
import stat
import subprocess
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SANDBOX = os.path.join(HERE, "..", "..", "tools", "wine-sandbox")

# The folders of C:\windows that a clone shares with the template through
# hard links (as tools/wine-sandbox does): a file put back there is linked
# again rather than copied.
LINKED = {"system32", "syswow64", "winsxs", "resources", "globalization"}
TOOLS = "sea-tools"
ROOTS = ("HKLM", "HKCU")
SEPARATOR = "\\\\"

_ESCAPES = {"n": "\n", "r": "\r", "t": "\t", "a": "\a", "b": "\b", "e": "\x1b", "f": "\f", "v": "\v"}


def unescape(text):
    """A name or a string as Wine writes it in a registry file."""
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c != "\\" or i + 1 == len(text):
            out.append(c)
            i += 1
            continue
        c = text[i + 1]
        i += 2
        if c in _ESCAPES:
            out.append(_ESCAPES[c])
        elif c == "x":
            digits = re.match(r"[0-9a-fA-F]{1,4}", text[i:])
            out.append(chr(int(digits.group(0), 16)) if digits else "x")
            i += len(digits.group(0)) if digits else 0
        elif c in "01234567":
            digits = re.match(r"[0-7]{0,2}", text[i:]).group(0)
            out.append(chr(int(c + digits, 8)))
            i += len(digits)
        else:
            out.append(c)
    return "".join(out)


def quoted(text, start):
    """The end of the quoted text that starts at text[start] (a quote)."""
    i = start + 1
    while i < len(text):
        if text[i] == "\\":
            i += 2
        elif text[i] == '"':
            return i
        else:
            i += 1
    raise ValueError(f"an unterminated quote: {text[:80]}")


class Key:
    """A key as Wine writes it: its path, and the text of its values (and
    marks such as #link) without the times of its last change."""

    def __init__(self, written, body):
        self.written = written
        self.body = body

    @property
    def path(self):
        return unescape(self.written)

    def values(self):
        """Lower-case name: (name, data as Wine writes it)."""
        values = {}
        for line in self.body.split("\n"):
            if line.startswith('"'):
                end = quoted(line, 0)
                name = unescape(line[1:end])
                values[name.lower()] = (name, line[end + 2:])
            elif line.startswith("@="):
                values[""] = ("", line[2:])
        return values


def read_branch(path):
    """The keys of a branch saved by the inspector, by lower-case path."""
    with open(path, encoding="latin-1") as f:
        text = f.read()
    # A long value goes on over lines that end with a backslash; when a key
    # last changed is not part of what it holds.
    text = re.sub(r"\\\n\s*", "", text)
    text = re.sub(r"\] \d+\n#time=[^\n]*", "]", text)
    text = re.sub(r"^(\[.*\]) \d+$", r"\1", text, flags=re.M)
    keys = {}
    for block in text.split("\n[")[1:]:
        header, _, body = block.partition("\n")
        # Wine writes a name one way only, so the written text serves as the
        # key's identity; its case is the registry's, which ignores it.
        written = header[:header.rindex("]")]
        keys[written.lower()] = Key(written, body.strip("\n"))
    return keys


def value_bytes(data):
    """A value's type and bytes from Wine's text of it."""
    if data.startswith("dword:"):
        return 4, int(data[6:], 16).to_bytes(4, "little")
    match = re.match(r'(?:str\(([0-9a-fA-F]+)\):)?"', data)
    if match:
        text = unescape(data[match.end():quoted(data, match.end() - 1)]) + "\0"
        return int(match.group(1) or "1", 16), text.encode("utf-16-le", "surrogatepass")
    match = re.match(r"hex(?:\(([0-9a-fA-F]+)\))?:", data)
    if match:
        return int(match.group(1) or "3", 16), bytes.fromhex(re.sub(r"[,\s]", "", data[match.end():]))
    raise ValueError(f"a value Wine writes otherwise: {data[:40]}")


def registry_commands(root, base, now):
    """The inspector's commands that make the branch `now` equal `base`."""
    commands = []
    # Wine writes a key only when it has values or no subkeys: the keys of
    # the branch are those written and all that lead to them. In the
    # written names a key's parts are parted by an escaped backslash, as no
    # name holds one.
    def leading(written):
        parts = written.split(SEPARATOR)
        return [SEPARATOR.join(parts[:n]) for n in range(1, len(parts) + 1)]

    present = {part for k in base for part in leading(k)}
    gone = set()
    for k in sorted(now):
        if k in present:
            # A key that only led to others has no values of its own.
            if k not in base:
                commands += [["regunset", root, now[k].path, name] for name, _ in now[k].values().values()]
            continue
        top = next(n for n, part in enumerate(leading(k)) if part not in present)
        written = leading(now[k].written)[top]
        if written.lower() not in gone:
            gone.add(written.lower())
            commands.append(["regdelete", root, unescape(written)])
    for k in sorted(base):
        key = base[k]
        found = now.get(k)
        if found is not None and found.body == key.body:
            continue
        wanted = key.values()
        if found is None:
            commands.append(["regkey", root, key.path])
            found_values = {}
        else:
            found_values = found.values()
            for n, (name, _) in found_values.items():
                if n not in wanted:
                    commands.append(["regunset", root, key.path, name])
        for n, (name, data) in wanted.items():
            if found_values.get(n, (None, None))[1] != data:
                kind, content = value_bytes(data)
                commands.append(["regset", root, key.path, name, str(kind), content.hex()])
    for command in commands:
        if any("\t" in word or "\n" in word for word in command):
            raise ValueError(f"a name that the inspector's commands cannot carry: {command[2]!r}")
    return ["\t".join(command) for command in commands]


def same_branch(base, now):
    return base.keys() == now.keys() and all(base[k].body == now[k].body for k in base)


def _kind(entry):
    if entry.is_symlink():
        return "link"
    return "folder" if entry.is_dir(follow_symlinks=False) else "file"


def _remove(path):
    if os.path.isdir(path) and not os.path.islink(path):
        def writable(function, name, _):
            # A folder that Wine made read-only keeps its entries.
            os.chmod(os.path.dirname(name), stat.S_IRWXU)
            function(name)
        shutil.rmtree(path, onerror=writable)
    else:
        os.unlink(path)


def _copy(source, target, linked):
    if os.path.islink(source):
        os.symlink(os.readlink(source), target)
    elif os.path.isdir(source):
        shutil.copytree(source, target, symlinks=True, copy_function=os.link if linked else shutil.copy2)
    elif linked:
        os.link(source, target)
    else:
        shutil.copy2(source, target)


def reset_files(template, prefix, since, relative=()):
    """Puts the folder `prefix` back as `template` (see the module's text);
    `since` is when the last reset ended, in ns; `relative` is the folder's
    path below drive_c."""
    linked = relative[:1] == ("windows",) and len(relative) >= 2 and relative[1].lower() in LINKED
    theirs = {e.name: e for e in os.scandir(template)}
    ours = {e.name: e for e in os.scandir(prefix)}
    for name, entry in ours.items():
        if not relative and name == TOOLS:
            continue
        if name not in theirs or _kind(theirs[name]) != _kind(entry):
            _remove(entry.path)
    for name, source in theirs.items():
        target = os.path.join(prefix, name)
        inner = relative + (name.lower() if not relative else name,)
        inner_linked = linked or (inner[:1] == ("windows",) and len(inner) == 2 and name.lower() in LINKED)
        if not os.path.lexists(target):
            _copy(source.path, target, inner_linked)
            continue
        kind = _kind(source)
        if kind == "folder":
            reset_files(source.path, target, since, inner)
        elif kind == "link":
            if os.readlink(target) != os.readlink(source.path):
                os.unlink(target)
                _copy(source.path, target, inner_linked)
        else:
            have, want = ours[name].stat(follow_symlinks=False), source.stat(follow_symlinks=False)
            if have.st_ino == want.st_ino:
                continue
            if have.st_ctime_ns >= since or have.st_size != want.st_size or have.st_mtime_ns != want.st_mtime_ns \
                    or have.st_mode != want.st_mode:
                os.unlink(target)
                _copy(source.path, target, inner_linked)
    if os.stat(prefix).st_ctime_ns >= since:
        shutil.copystat(template, prefix)


def _now():
    """The time from which a changed file counts as changed, in ns. The
    kernel stamps a file's status with a clock that lags the precise one by
    up to a tick: a file changed right after this moment may carry a ctime
    just before it, so the moment is taken a little early (a file changed
    in that margin is copied once more for nothing)."""
    return time.time_ns() - 50_000_000


class Session:
    """A prefix with its Wine session running, for one scenario after another."""

    def __init__(self, folder, args, timings):
        self.args = args
        self.timings = timings
        self.prefix = os.path.join(folder, "prefix")
        with timings.phase("clone"):
            subprocess.run([SANDBOX, "clone", args.template, self.prefix], check=True)
        try:
            self._start()
        except BaseException:
            self.remove()
            raise

    def _start(self):
        self.tools = os.path.join(self.prefix, "drive_c", TOOLS)
        os.makedirs(self.tools, exist_ok=True)
        shutil.copyfile(self.args.robot, os.path.join(self.tools, "robot.exe"))
        shutil.copyfile(self.args.inspect, os.path.join(self.tools, "inspect.exe"))
        # A robot of its own holds the desktop for the session's life, which
        # Wine would otherwise close between two runs.
        with self.timings.phase("session"):
            subprocess.run([SANDBOX, "session", self.prefix, "C:\\sea-tools\\robot.exe", "--hold-desktop"],
                           check=True)
        # The state that every scenario of the session starts from.
        with self.timings.phase("reset"):
            inspector = self._inspector()
            try:
                self.base = self._save(inspector, "base")
            finally:
                self._end(inspector)
        self.since = _now()
        self.error = None

    def _inspector(self):
        inspector = subprocess.Popen([SANDBOX, "run", self.prefix, "C:\\sea-tools\\inspect.exe"],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     text=True, encoding="utf-8", errors="replace", start_new_session=True)
        # An inspector (or Wine) that hangs ends, and its answers with it.
        limit = threading.Timer(120, lambda: os.killpg(inspector.pid, signal.SIGKILL))
        limit.daemon = True
        limit.start()
        inspector.limit = limit
        return inspector

    @staticmethod
    def _end(inspector):
        inspector.stdin.close()
        inspector.wait(timeout=120)
        inspector.limit.cancel()

    def _save(self, inspector, tag):
        """Saves both branches; their keys by root."""
        files = {root: f"{root.lower()}-{tag}.reg" for root in ROOTS}
        for root in ROOTS:
            inspector.stdin.write(f"regsave\t{root}\tC:\\{TOOLS}\\{files[root]}\n")
        inspector.stdin.flush()
        answers = [inspector.stdout.readline().strip() for _ in ROOTS]
        if answers != ["ok"] * len(ROOTS):
            raise RuntimeError(f"the registry could not be saved: {answers}")
        return {root: read_branch(os.path.join(self.tools, files[root])) for root in ROOTS}

    def snapshot(self):
        """What the prefix holds, by lower-case name: every file (its size
        and date) and folder of drive_c but the tools', and every key and
        value of both branches; with the branches themselves, which a reset
        right after may take instead of saving them again."""
        entries = {}
        drive = os.path.join(self.prefix, "drive_c")
        for folder, folders, files in os.walk(drive):
            if folder == drive:
                folders[:] = [f for f in folders if f != TOOLS]
            for name in folders + files:
                path = os.path.join(folder, name)
                windows = ("C:\\" + os.path.relpath(path, drive).replace("/", "\\")).lower()
                if os.path.islink(path) or os.path.isdir(path):
                    entries[windows] = "folder"
                else:
                    status = os.stat(path)
                    entries[windows] = f"{status.st_size} {int(status.st_mtime)}"
        inspector = self._inspector()
        try:
            branches = self._save(inspector, "snapshot")
        finally:
            self._end(inspector)
        for root, keys in branches.items():
            for key in keys.values():
                path = root.lower() + "\\" + key.path.lower()
                entries[path] = "key"
                for lower, (_, data) in key.values().items():
                    entries[path + " > " + lower] = data
        return entries, branches

    def reset(self, branches=None):
        """Puts the prefix back as the session began, before its next
        scenario; `branches` are those that a snapshot has just saved. False
        when that failed; the session is then not fit."""
        with self.timings.phase("reset"):
            try:
                reset_files(os.path.join(self.args.template, "drive_c"), os.path.join(self.prefix, "drive_c"),
                            self.since)
                inspector = self._inspector()
                try:
                    now = branches or self._save(inspector, "now")
                    commands = [c for root in ROOTS for c in registry_commands(root, self.base[root], now[root])]
                    answers = []
                    # In parts, so that neither side waits on a full pipe.
                    for start in range(0, len(commands), 500):
                        part = commands[start:start + 500]
                        inspector.stdin.write("".join(command + "\n" for command in part))
                        inspector.stdin.flush()
                        answers += [inspector.stdout.readline().strip() for _ in part]
                    failed = [(c, a) for c, a in zip(commands, answers) if a != "ok"]
                    if failed:
                        raise RuntimeError(f"{len(failed)} registry commands failed, the first {failed[0]}")
                    after = self._save(inspector, "after")
                finally:
                    self._end(inspector)
                for root in ROOTS:
                    if not same_branch(self.base[root], after[root]):
                        raise RuntimeError(f"{root} differs from the session's start after the reset")
                self.since = _now()
                return True
            except (OSError, ValueError, RuntimeError, subprocess.TimeoutExpired) as error:
                self.error = str(error)
                return False

    def remove(self):
        with self.timings.phase("remove"):
            subprocess.run([SANDBOX, "remove", self.prefix], check=False)
