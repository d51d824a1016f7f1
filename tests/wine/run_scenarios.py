#!/usr/bin/env python3
"""Runs tables of robot scenarios under Wine and compares transcripts.

A table is a text file of scenarios. Each scenario starts with a line
"=== NAME"; its script (the robot's steps, see tools/robot/robot.cpp) runs up
to a line "---", and the expected transcript follows. Lines starting with "@"
in the script prepare the sandbox on the host side and are not given to the
robot:

    @stub C:\\PATH\\FILE.exe      put the installer stub there
    @program NAME C:\\PATH\\FILE.exe   put the test program NAME.exe there
    @file C:\\PATH\\FILE TEXT     write a file (TEXT in C notation, may be empty)
    @installer NAME C:\\PATH\\FILE.exe   put the prebuilt installer NAME there
                                  (NAME/setup.exe of --installers), with its
                                  disk files Disk2.SEA... beside it
    @damage C:\\PATH\\FILE.exe PLACE   spoil an installer there (sea damage)
    @move C:\\FROM C:\\TO           move a file
    @link C:\\LINK > C:\\FOLDER    make LINK a host symbolic link to FOLDER
                                  (made when missing), which Wine lists as a
                                  reparse point: a junction's stand-in
    @before COMMAND               before the run, a command of the inspector
                                  (set, setdword, mkdir, touch)
    @after COMMAND                once the robot is done, run a command of the
                                  inspector (tools/inspect/inspect.cpp) in the
                                  sandbox; its findings join the transcript
    @then                         what follows is a further run in the same
                                  prefix, with its own robot script,
                                  preparations and inspections, once the
                                  inspections before it are done; its
                                  transcript follows the one before

The robot step "env SEA_FAULTS=RULES" makes the programs that the script
starts later fail the system calls that RULES name, when they are the
fault-test stub (installers NAME-faults of --installers are built on it; the
rules are described in platform/faults.cpp). The variable does not reach the
runs after "@then" unless their script sets it again.

A preparation that follows an "expect" step runs while the program runs:
as soon as the robot has recorded the window of every "expect" before it
(a "sleep" step after it gives the host the time it needs). This is how a
scenario supplies a file that the program asks for.

Rows. Cases that differ only in a few words are one template and a table,
so that a case is one line. Lines starting with "|" in a scenario's script
are its table: the first names the columns, each further one is a row.

    === {what} is code {code}
    | what                       | place            | code |
    | a wrong magic              | magic            | 20   |
    | a header length of 0       | header-length    | 22   |
    @installer small C:\\demo\\setup.exe
    @damage C:\\demo\\setup.exe {place}
    ...
    ---
    ...
      text "${CORRUPT} {code}"

Each row is a scenario of its own: "{COLUMN}" in the name, the script and
the expected transcript stands for that row's cell, with its blanks around
it trimmed (a cell may be empty; it cannot hold "|"). Every row needs a cell
for each column, every "{COLUMN}" must name a column, and the names that the
rows give must differ. A failing row is reported with its own line.

A table whose scenarios need a prefix of one kind says so before its first
scenario with "@prefix win64" (or win32): where the tests run in the other
kind (tools/wine-arch, as SEA_WINE_ARCH gives it), its scenarios are named
as not run, and do not fail.

Before the first scenario a table may set values with "@set NAME TEXT"; the
expected transcripts use them as ${NAME}, cells included, and so may the
values set after it. Every scenario
runs in a copy of the template prefix that is as the template was, in one
Wine session (its server and Wine's own processes) that all its runs share;
a session serves one scenario after another and is put back as it began
between them (sessions.py), unless --fresh. One private X server serves the
whole run. A run after another, or an inspection, starts
once the robot before it has ended, and the robot ends only once every
process that its programs started has ended (a batch left running in the
background included).

A scenario passes only when its first run gives the expected transcript:
nothing is tried again. The robot waits for each window and for the end of
the program up to --timeout seconds; a time-out, an early end or an
unexpected window is an "error" line of the transcript, which names what was
awaited and is printed with the failure.
"""

import argparse
import collections
import concurrent.futures
import contextlib
import difflib
import fcntl
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

import sessions

HERE = os.path.dirname(os.path.abspath(__file__))
SANDBOX = os.path.join(HERE, "..", "..", "tools", "wine-sandbox")


class Timings:
    """Where a run's time goes, summed over its scenarios by phase (--timings):
    the prefix's copy and removal, the start of its Wine session (its
    server, services and devices), the robot's runs (the programs' waits
    for the desktop and for what they leave running included), and the
    inspector's runs."""

    def __init__(self):
        self.lock = threading.Lock()
        self.total = collections.defaultdict(float)
        self.count = collections.Counter()

    @contextlib.contextmanager
    def phase(self, name):
        start = time.monotonic()
        try:
            yield
        finally:
            with self.lock:
                self.total[name] += time.monotonic() - start
                self.count[name] += 1

    def report(self, wall):
        print(f"timings: {wall:.1f} s of wall time; phases summed over the scenarios:")
        for name in sorted(self.total, key=self.total.get, reverse=True):
            print(f"  {name:<10} {self.total[name]:8.1f} s  {self.count[name]:4d} times, "
                  f"{self.total[name] / self.count[name]:6.2f} s each")


TIMINGS = Timings()


class PrefixSlots:
    """The prefixes that every run on the machine shares. CTest runs the
    tables side by side; SEA_WINE_SLOTS ("COUNT:FOLDER") names COUNT lock
    files in FOLDER, and each session holds one of them while its prefix
    exists, so that the machine runs at most COUNT prefixes whatever the
    number of tables, and a table whose last scenarios run alone leaves the
    other slots to the next. The system releases a lock whose holder dies.
    Without the variable there is no limit beyond a run's own --jobs."""

    def __init__(self, spec):
        self.count, self.folder = 0, None
        if spec:
            count, _, folder = spec.partition(":")
            self.count, self.folder = int(count), folder

    @contextlib.contextmanager
    def held(self):
        if not self.count:
            yield
            return
        os.makedirs(self.folder, exist_ok=True)
        order = list(range(self.count))
        with TIMINGS.phase("slot"):
            while True:
                random.shuffle(order)
                for number in order:
                    handle = os.open(os.path.join(self.folder, f"slot{number}"), os.O_RDWR | os.O_CREAT, 0o644)
                    try:
                        fcntl.flock(handle, fcntl.LOCK_EX | fcntl.LOCK_NB)
                        break
                    except BlockingIOError:
                        os.close(handle)
                else:
                    time.sleep(0.2)
                    continue
                break
        try:
            yield
        finally:
            os.close(handle)


SLOTS = PrefixSlots(os.environ.get("SEA_WINE_SLOTS"))


def unescape(text):
    return text.encode("latin-1").decode("unicode_escape").encode("latin-1").decode("latin-1")


class Scenario:
    def __init__(self, name, script, expected, source):
        self.name = name
        self.script = script
        self.expected = expected
        self.source = source


# Values that every table may use, known only when the run starts.
STUB_VALUES = {}


PLACEHOLDER = re.compile(r"(?<!\$)\{(\w+)\}")


def cells_of(line):
    return [cell.strip() for cell in line.strip().strip("|").split("|")]


def expand_rows(template, table):
    """The scenarios of one template: one for each row of its table, or the
    template itself when it has none."""
    if not table:
        return [template]
    (header_source, header), rows = table[0], table[1:]
    columns = cells_of(header)
    if not rows:
        raise SystemExit(f"{header_source}: a table without rows")
    for line in [template.name] + template.script + template.expected:
        for name in PLACEHOLDER.findall(line):
            if name not in columns:
                raise SystemExit(f"{template.source}: {{{name}}} names no column of the table")
    scenarios = []
    for source, line in rows:
        cells = cells_of(line)
        if len(cells) != len(columns):
            raise SystemExit(f"{source}: {len(cells)} cells for {len(columns)} columns")
        row = dict(zip(columns, cells))
        fill = lambda text: PLACEHOLDER.sub(lambda m: row[m.group(1)], text)
        scenarios.append(Scenario(fill(template.name), [fill(l) for l in template.script],
                                  [fill(l) for l in template.expected], source))
    return scenarios


def set_values(text, values, source):
    try:
        return re.sub(r"\$\{(\w+)\}", lambda m: values[m.group(1)], text)
    except KeyError as error:
        raise SystemExit(f"{source}: no @set for {error}")


def parse_table(path):
    values = dict(STUB_VALUES)
    templates = []  # (scenario, its table lines)
    current = None
    in_expected = False
    prefix = None
    with open(path, encoding="latin-1") as table:
        for number, line in enumerate(table, 1):
            line = line.rstrip("\n")
            if line.startswith("=== "):
                current = Scenario(line[4:].strip(), [], [], f"{path}:{number}")
                templates.append((current, []))
                in_expected = False
            elif current is None:
                match = re.match(r"@set (\w+) (.*)$", line)
                if match:
                    values[match.group(1)] = set_values(match.group(2), values, f"{path}:{number}")
                elif re.match(r"@prefix (win32|win64)$", line):
                    prefix = line.split()[1]
                elif line.strip() and not line.startswith("#"):
                    raise SystemExit(f"{path}:{number}: text before the first scenario")
            elif line == "---" and not in_expected:
                in_expected = True
            elif in_expected:
                current.expected.append(line)
            elif line.startswith("|"):
                templates[-1][1].append((f"{path}:{number}", line))
            else:
                current.script.append(line)
    scenarios = [s for template, rows in templates for s in expand_rows(template, rows)]
    names = set()
    for scenario in scenarios:
        if scenario.name in names:
            raise SystemExit(f"{scenario.source}: a second scenario named \"{scenario.name}\"")
        names.add(scenario.name)
        scenario.script = [set_values(line, values, scenario.source) if line.startswith("@") else line
                           for line in scenario.script]
        scenario.expected = set_values("\n".join(scenario.expected).strip("\n"), values, scenario.source)
    here = os.environ.get("SEA_WINE_ARCH")
    if prefix and prefix != here:
        print(f"{path}: not run: its {len(scenarios)} scenarios need a {prefix} prefix, and the tests here run "
              f"in a {here or 'prefix of unknown kind'} one")
        return []
    return scenarios


# A character beyond Windows-1252, in which the tables are read: {U+FF02}.
# It names the character in a preparation's path, and is \uFF02 for the
# robot, which starts programs through the wide call.
WIDE_CHARACTER = re.compile(r"\{U\+([0-9A-Fa-f]{4})\}")


def windows_to_host(prefix, windows_path):
    windows_path = WIDE_CHARACTER.sub(lambda m: chr(int(m.group(1), 16)), windows_path)
    drive, _, rest = windows_path.partition(":")
    if drive.lower() != "c":
        raise ValueError(f"only drive C: is in the sandbox: {windows_path}")
    parts = [p for p in rest.split("\\") if p]
    return os.path.join(prefix, "drive_c", *parts)


def prepare(prefix, line, args):
    verb, _, rest = line[1:].partition(" ")
    if verb in ("stub", "faults-stub"):
        target = windows_to_host(prefix, rest.strip())
        os.makedirs(os.path.dirname(target), exist_ok=True)
        stub = args.stub if verb == "stub" else os.path.join(os.path.dirname(args.stub), "sea-stub-faults.exe")
        shutil.copyfile(stub, target)
    elif verb == "program":
        name, _, path = rest.strip().partition(" ")
        target = windows_to_host(prefix, path.strip())
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(args.programs, name + ".exe"), target)
    elif verb == "file":
        path, _, text = rest.strip().partition(" ")
        target = windows_to_host(prefix, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as out:
            out.write(unescape(text).encode("latin-1"))
    elif verb == "installer":
        name, _, path = rest.strip().partition(" ")
        if not args.installers:
            raise ValueError("@installer needs --installers")
        target = windows_to_host(prefix, path.strip())
        os.makedirs(os.path.dirname(target), exist_ok=True)
        source = os.path.join(args.installers, name)
        shutil.copyfile(os.path.join(source, "setup.exe"), target)
        for disk in sorted(os.listdir(source)):
            if re.fullmatch(r"Disk\d+\.SEA", disk):
                shutil.copyfile(os.path.join(source, disk), os.path.join(os.path.dirname(target), disk))
    elif verb == "damage":
        path, _, place = rest.strip().rpartition(" ")
        if not args.sea:
            raise ValueError("@damage needs --sea")
        subprocess.run([args.sea, "damage", windows_to_host(prefix, path), place], check=True)
    elif verb == "link":
        link, _, target = rest.strip().partition(" > ")
        link = windows_to_host(prefix, link.strip())
        os.makedirs(os.path.dirname(link), exist_ok=True)
        os.makedirs(windows_to_host(prefix, target), exist_ok=True)
        os.symlink(windows_to_host(prefix, target), link)
    elif verb == "move":
        source, _, target = rest.strip().partition(" ")
        target = windows_to_host(prefix, target.strip())
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.move(windows_to_host(prefix, source), target)
    else:
        raise ValueError(f"unknown preparation: {line}")


def run_robot(prefix, steps, during, args):
    """Runs the robot on the steps and reads its transcript as it comes, so
    that the preparations in `during` run once their windows are recorded."""
    # The session's keeper serves the desktop already (--desktop-held). The
    # robot's errors go to a file: a desktop process of the robot's own (a
    # "screen" step's), which outlives it while the prefix's session lasts,
    # keeps the robot's error output open.
    errors = tempfile.TemporaryFile()
    robot = subprocess.Popen(
        [SANDBOX, "run", prefix, "C:\\sea-tools\\robot.exe", "--timeout", str(args.timeout), "--desktop-held"],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=errors, text=True, encoding="latin-1")
    robot.stdin.write("\n".join(steps) + "\n")
    robot.stdin.close()
    lines = []

    def read():
        windows = 0
        pending = list(during)
        for line in robot.stdout:
            lines.append(line)
            windows += line.startswith("window ")
            while pending and pending[0][0] <= windows:
                line = pending.pop(0)[1]
                try:
                    prepare(prefix, line, args)
                except Exception as error:  # shows in the transcript, which then differs
                    lines.append(f"error in {line}: {error}\n")

    reader = threading.Thread(target=read)
    reader.start()
    # The robot ends itself when a step times out; this limit is only for a
    # robot (or Wine) that hangs, and it says so in the transcript.
    limit = args.timeout * (len(steps) + 2) + 60
    try:
        robot.wait(timeout=limit)
    except subprocess.TimeoutExpired:
        robot.kill()
        robot.wait()
        lines.append(f"error the robot did not end within {limit} s; it was given {len(steps)} steps\n")
    reader.join()
    errors.seek(0)
    return "".join(lines).replace("\r\n", "\n").strip("\n"), errors.read().decode("latin-1")


def mask_today(transcript):
    """Dates of today (the time of the run: a log's date, a shortcut's, the
    test stub's) read as <now>, so that transcripts do not depend on when
    they were made."""
    import datetime
    days = {datetime.date.today(), datetime.date.today() - datetime.timedelta(days=1)}

    def us(match):
        month, day, year = (int(match.group(i)) for i in (1, 2, 3))
        return "<now>" if (year, month, day) in {(d.year, d.month, d.day) for d in days} else match.group(0)

    def iso(match):
        year, month, day = (int(match.group(i)) for i in (1, 2, 3))
        return "<now>" if (year, month, day) in {(d.year, d.month, d.day) for d in days} else match.group(0)

    transcript = re.sub(r"\b(\d{1,2})/(\d{1,2})/(\d{4}) \d{1,2}:\d\d:\d\d[ap]", us, transcript)
    transcript = re.sub(r"\b(\d{4})-(\d\d)-(\d\d) \d\d:\d\d:\d\d", iso, transcript)
    # The protected folders that a run makes for its log's copy and its last
    # batch have names of their own each time.
    transcript = re.sub(r"\bSEA-[0-9A-F]{8}-[0-9A-F]{8}\b", "SEA-<unique>", transcript)
    # A log written today holds the clock's text, whose length changes with
    # the date and the hour (9:05 against 10:05), so its size reads <size>;
    # scenarios that care read the log's text back.
    return re.sub(r"(\bfile \S+\.LOG )\d+( bytes <now>)", r"\1<size>\2", transcript)


def inspect(prefix, commands, args):
    """Reads back files, keys and shortcuts in the sandbox once the run is
    over, through the inspector running in it."""
    for attempt in (1, 2):
        with TIMINGS.phase("inspect"):
            result = subprocess.run([SANDBOX, "run", prefix, "C:\\sea-tools\\inspect.exe"],
                                    input="\n".join(commands) + "\n", capture_output=True, text=True,
                                    encoding="latin-1", timeout=120)
        # Twice under load (once in each of two whole runs), Wine ended the
        # inspector with exit code 1 before it wrote its first line, and said
        # nothing; 800 starts in four loaded sessions did not show it again.
        # The inspector only reads, or prepares what a second start prepares
        # the same way, so such a start is made once more, and counted.
        if result.returncode == 0 or result.stdout.strip() or result.stderr.strip() or attempt == 2:
            break
        with TIMINGS.lock:
            TIMINGS.count["inspector started again"] += 1
    found = result.stdout.replace("\r\n", "\n").strip("\n")
    if result.returncode != 0:
        # What Wine said when the inspector could not run is part of the
        # failure it makes.
        errors = " ".join(result.stderr.split())
        found += f"\nerror the inspector ended with exit code {result.returncode}" + (f": {errors}" if errors else "")
    return found


def run_segment(prefix, script, args):
    """One robot run with its preparations and inspections; its transcript,
    the inspector's findings included, and the robot's errors."""
    steps = []
    during = []  # (windows recorded before it runs, preparation)
    before = []  # inspector commands
    after = []
    expects = 0
    for line in script:
        if line.startswith("@before "):
            before.append(line[len("@before "):])
        elif line.startswith("@after "):
            after.append(line[len("@after "):])
        elif line.startswith("@") and expects:
            during.append((expects, line))
        elif line.startswith("@"):
            with TIMINGS.phase("prepare"):
                prepare(prefix, line, args)
        else:
            steps.append(WIDE_CHARACTER.sub(lambda m: "\\u" + m.group(1), line))
            expects += line.strip() == "expect"
    if before:
        found = inspect(prefix, before, args)
        if "  failed" in found or "  unknown command" in found:
            return f"error in the preparation:\n{found}", ""
    with TIMINGS.phase("robot"):
        transcript, errors = run_robot(prefix, steps, during, args)
    if after:
        transcript += "\n" + inspect(prefix, after, args)
    return transcript, errors


def run_scenario(scenario, session, args):
    """The scenario's transcript and the robot's errors, run in a session
    that is as it began (see sessions.py)."""
    # "@then" starts a further robot run in the same prefix, after the
    # inspections of the one before: a run that meets a fault, then the
    # run that finds the fault gone.
    segments = [[]]
    for line in scenario.script:
        if line.strip() == "@then":
            segments.append([])
        else:
            segments[-1].append(line)
    transcripts, all_errors = [], []
    for segment in segments:
        transcript, errors = run_segment(session.prefix, segment, args)
        transcripts.append(transcript)
        all_errors.append(errors)
        if transcript.startswith("error in the preparation"):
            break
    return mask_today("\n".join(transcripts)), "".join(all_errors)


def start_display():
    """A private X server for the whole run; its display number comes back
    through a pipe, so parallel runs never race for one."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number:
        raise SystemExit("Xvfb did not start")
    return server, ":" + number


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--template", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--stub", required=True)
    parser.add_argument("--robot", required=True)
    parser.add_argument("--inspect", help="the inspector (default: beside the robot's folder)")
    parser.add_argument("--programs", help="folder of the test programs")
    parser.add_argument("--installers", help="folder of prebuilt installers, one folder NAME each")
    parser.add_argument("--sea", help="the sea tool, for @damage")
    parser.add_argument("--timeout", type=int, default=60,
                        help="seconds the robot waits for a window or for the end of the program")
    # A run spends much of its time waiting on Wine (its start-up, the
    # server's end, windows withdrawn), so several prefixes share two cores.
    # The machine's limit is SEA_WINE_SLOTS, which all runs share.
    parser.add_argument("--jobs", type=int, default=SLOTS.count or 4,
                        help="prefixes of this run side by side (default: the shared slots, else 4)")
    parser.add_argument("--only", help="run the scenarios whose name holds this text")
    parser.add_argument("--fresh", action="store_true",
                        help="a new session for every scenario, rather than one put back as it began")
    parser.add_argument("--show", action="store_true", help="print every transcript")
    parser.add_argument("--timings", action="store_true", help="print where the run's time went")
    parser.add_argument("tables", nargs="+")
    args = parser.parse_args()
    if not args.inspect:
        args.inspect = os.path.join(os.path.dirname(os.path.dirname(args.robot)), "inspect", "inspect.exe")

    # The installer's own size, which its uninstaller copy shows.
    STUB_VALUES["STUB_SIZE"] = str(os.path.getsize(args.stub))
    # The demo's programs, whose sizes are those of the stub's tree (i686 or
    # x86-64).
    for program in ("hello", "clock"):
        path = os.path.join(os.path.dirname(os.path.dirname(args.stub)), "examples", "demo", program + ".exe")
        if os.path.exists(path):
            STUB_VALUES[program.upper() + "_SIZE"] = str(os.path.getsize(path))
    # And that of the fault-test stub beside it, which NAME-faults carry.
    faults_stub = os.path.join(os.path.dirname(args.stub), "sea-stub-faults.exe")
    if os.path.exists(faults_stub):
        STUB_VALUES["FAULTS_STUB_SIZE"] = str(os.path.getsize(faults_stub))
    parsed = [parse_table(table) for table in args.tables]
    scenarios = [s for table in parsed for s in table]
    if not any(parsed) and not args.only:
        return 0
    if args.only:
        scenarios = [s for s in scenarios if args.only in s.name]
    # Wine's notes on its own set-up going wrong (no window driver, say)
    # reach the error output that a failure shows.
    os.environ.setdefault("SEA_WINEDEBUG", "-all,err+winediag")
    started = time.monotonic()
    subprocess.run([SANDBOX, "template", args.template], check=True)
    os.makedirs(args.work, exist_ok=True)
    work = tempfile.mkdtemp(dir=args.work)
    server, display = start_display()
    os.environ["DISPLAY"] = display
    lock = threading.Lock()
    failures = []

    def report(scenario, actual, errors):
        with lock:
            if args.show:
                print(f"--- {scenario.name}")
                print("    " + actual.replace("\n", "\n    "))
            if actual == scenario.expected:
                print(f"PASS {scenario.name}", flush=True)
                return True
            failures.append(scenario.name)
            # What the robot awaited when it gave up comes first, not only
            # somewhere in the difference.
            awaited = [line for line in actual.split("\n") if line.startswith("error ")]
            print(f"FAIL {scenario.name} ({scenario.source})" + (f": {awaited[-1]}" if awaited else ""))
            for line in difflib.unified_diff(scenario.expected.split("\n"), actual.split("\n"),
                                             "expected", "actual", lineterm=""):
                print("    " + line)
            if errors.strip():
                print("    stderr: " + errors.strip().replace("\n", "\n    stderr: "))
            sys.stdout.flush()
            return False

    waiting = collections.deque(scenarios)
    table = re.sub(r"[^\w]+", "-", os.path.basename(args.tables[0]).rsplit(".", 1)[0])

    def next_scenario():
        with lock:
            return waiting.popleft() if waiting else None

    active = [0]

    def worker(number):
        # A worker holds one of the machine's prefix slots for the life of
        # its session, and runs scenarios in it until none is left. A
        # scenario that fails, or a session that cannot be put back as it
        # began, ends the session: the next scenario gets a new one.
        with SLOTS.held():
            # A session's start costs about what two scenarios do: a worker
            # that gets its slot late, when the table's other sessions have
            # little left, leaves the slot to another table.
            with lock:
                if active[0] and len(waiting) < 3:
                    return
                active[0] += 1
            session = None
            try:
                while (scenario := next_scenario()) is not None:
                    try:
                        if session is not None and (args.fresh or not session.reset()):
                            if session.error:
                                print(f"a new session after a failed reset: {session.error}", flush=True)
                            session.remove()
                            session = None
                        if session is None:
                            session = sessions.Session(tempfile.mkdtemp(dir=work, prefix=f"{table}-{number}-"),
                                                       args, TIMINGS)
                        actual, errors = run_scenario(scenario, session, args)
                    except Exception as error:  # a broken scenario counts as a failure
                        actual, errors = f"error {error}", ""
                    if not report(scenario, actual, errors) and session is not None:
                        session.remove()
                        session = None
            finally:
                if session is not None:
                    session.remove()
                with lock:
                    active[0] -= 1

    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            list(pool.map(worker, range(min(args.jobs, len(scenarios)))))
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)
    passed = len(scenarios) - len(failures)
    if args.timings:
        TIMINGS.report(time.monotonic() - started)
    again = TIMINGS.count["inspector started again"]
    print(f"{passed} passed, {len(failures)} failed, in {TIMINGS.count['session']} Wine sessions" +
          (f"; {again} inspector start(s) that Wine ended before any output made again" if again else ""))
    return 1 if failures or not scenarios else 0


if __name__ == "__main__":
    sys.exit(main())
