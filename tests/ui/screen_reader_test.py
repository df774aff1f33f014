#!/usr/bin/python3
"""What a screen reader sees of the real program, read through the accessibility bus (AT-SPI).

Starts zblapi against the stand-in service with a home of its own, walks the match day through
every screen and dialog by the accessibility actions a screen reader offers (and the keys where a
user would type them), and asserts on each the roles and Czech names and texts it exposes.
Every wait polls the tree with a bound; nothing is timed.

Usage (inside tests/ui/with-accessibility-bus):
  screen_reader_test.py PROGRAM STUB_API DEMO_SEED [--dump]
--dump prints every tree it asserts on.
"""

import ctypes
import json
import os
import re
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib

# How long any one wait may take: the program under ASan on a loaded two-core machine.
BOUND = float(os.environ.get("ZBL_A11Y_BOUND", "60"))
TITLE = "Lumora by Tavrix- ZBL propojení"
DUMP = "--dump" in sys.argv


class Failure(Exception):
    pass


class Vanished(Exception):
    pass


class Node:
    """One object of the tree as read at one moment, with what the screen reader is told."""

    def __init__(self, acc, role, name, states, actions, text):
        self.acc, self.role, self.name, self.states, self.actions, self.text = acc, role, name, states, actions, text
        self.children = []

    def walk(self):
        yield self
        for c in self.children:
            yield from c.walk()

    def find(self, role=None, name=None, match=None):
        return [
            n
            for n in self.walk()
            if (role is None or n.role == role)
            and (name is None or n.name == name)
            and (match is None or re.fullmatch(match, n.name or "", re.DOTALL))
        ]

    def one(self, role, name=None, match=None):
        found = self.find(role, name, match)
        if len(found) != 1:
            raise Failure(f"expected one [{role}] {name or match!r}, found {len(found)}\n{self.dump()}")
        return found[0]

    def dump(self, depth=0):
        line = "  " * depth + f"[{self.role}] {self.name!r}"
        if self.text is not None and self.text != self.name:
            line += f" text={self.text[:200]!r}"
        flags = sorted(s for s in self.states if s in ("checked", "focused", "disabled", "read-only"))
        if flags:
            line += " " + ",".join(flags)
        return "\n".join([line] + [c.dump(depth + 1) for c in self.children])


STATE_NAMES = {
    pyatspi.STATE_CHECKED: "checked",
    pyatspi.STATE_FOCUSED: "focused",
    pyatspi.STATE_EDITABLE: "editable",
}


def read(acc):
    """The showing part of the tree below acc; None when acc is not showing."""
    try:
        states = acc.getState()
        if not states.contains(pyatspi.STATE_SHOWING):
            return None
        role = acc.getRoleName()
        name = acc.name or ""
        flags = {v for k, v in STATE_NAMES.items() if states.contains(k)}
        if not states.contains(pyatspi.STATE_ENABLED):
            flags.add("disabled")
        if role in ("text", "password text") and not states.contains(pyatspi.STATE_EDITABLE):
            flags.add("read-only")
        actions = []
        try:
            a = acc.queryAction()
            actions = [a.getName(i) for i in range(a.nActions)]
        except NotImplementedError:
            pass
        text = None
        if role in ("text", "password text"):
            try:
                t = acc.queryText()
                text = t.getText(0, -1)
            except NotImplementedError:
                pass
        node = Node(acc, role, name, flags, actions, text)
        for i in range(acc.childCount):
            c = acc.getChildAtIndex(i)
            if c is not None:
                child = read(c)
                if child is not None:
                    node.children.append(child)
        return node
    except GLib.GError as e:
        # An object that went away while it was read (a list rebuilt): the tree is read anew.
        raise Vanished(str(e))


class App:
    def __init__(self, acc):
        self.acc = acc

    def tree(self):
        end = time.monotonic() + BOUND
        while True:
            self.acc.clear_cache()
            try:
                node = read(self.acc)
            except Vanished as e:
                if time.monotonic() > end:
                    raise Failure(f"the tree kept changing while it was read: {e}")
                time.sleep(0.05)
                continue
            if node is None:
                raise Failure("the program's accessible went away")
            return node

    def wait(self, what, check):
        """Polls the tree until check(tree) returns a value (not None/False) or raises no Failure."""
        end = time.monotonic() + BOUND
        last = None
        while True:
            tree = self.tree()
            try:
                got = check(tree)
                if got:
                    return got
                last = None
            except Failure as e:
                last = e
            if time.monotonic() > end:
                raise Failure(f"{BOUND:.0f} s passed waiting for {what}\n{last or ''}\n{tree.dump()}")
            time.sleep(0.1)

    def dialog(self, name):
        return self.wait(f"the dialog {name!r}", lambda t: t.one("dialog", name))

    def no_dialog(self, name):
        self.wait(f"the dialog {name!r} to close", lambda t: not t.find("dialog", name))


def act(node, action):
    if action not in node.actions:
        raise Failure(f"[{node.role}] {node.name!r} offers no {action!r}, only {node.actions}")
    node.acc.queryAction().doAction(node.actions.index(action))


def press(node):
    act(node, "Press")


def type_into(node, text):
    node.acc.queryEditableText().setTextContents(text)


def labels(node):
    return [n.name for n in node.find("label")]


def expect(node, role, name):
    """The one showing object of that role and exact name inside node."""
    return node.one(role, name)


def lint(tree):
    """What every screen must give a screen reader, whatever it shows."""
    problems = []
    for n in tree.walk():
        if n.role in ("push button", "check box", "list item", "text", "password text", "list", "dialog",
                      "image") and not n.name.strip():
            problems.append(f"[{n.role}] without a name")
        if n.role == "list":
            for c in n.children:
                if c.role != "list item":
                    problems.append(f"[list] {n.name!r} holds a [{c.role}] {c.name!r}, not a list item")
        # A button's or a plain item's name says what its labels show: read once, not twice.
        if n.role == "push button" and n.children:
            problems.append(f"[push button] {n.name!r} has children {[c.name for c in n.children]}")
        if n.role == "list item" and n.children and all(c.role == "label" for c in n.children):
            problems.append(f"[list item] {n.name!r} repeats its labels {[c.name for c in n.children]}")
        if n.role == "unknown":
            problems.append(f"an object of unknown role {n.name!r}")
    if problems:
        raise Failure("\n".join(problems) + "\n" + tree.dump())


def show(what, node):
    if DUMP:
        print(f"=== {what}\n{node.dump()}\n", flush=True)


# The window manager's close request (the title bar's X, Alt+F4), sent as a window manager does.
def request_close():
    window = subprocess.run(["xdotool", "search", "--name", f"^{TITLE}$"], capture_output=True, text=True,
                            check=True).stdout.split()[0]
    x = ctypes.cdll.LoadLibrary("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    display = x.XOpenDisplay(None)
    if not display:
        raise Failure("no X display")
    event = Event()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = int(window)
    event.xclient.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    x.XSendEvent(display, int(window), 0, 0, ctypes.byref(event))
    x.XFlush(display)
    x.XCloseDisplay(display)


def key(name):
    """A key typed into the program's window, as the user would."""
    window = subprocess.run(["xdotool", "search", "--name", f"^{TITLE}$"], capture_output=True, text=True,
                            check=True).stdout.split()[0]
    subprocess.run(["xdotool", "windowfocus", "--sync", window, "key", "--clearmodifiers", name], check=True)


def find_app(pid):
    end = time.monotonic() + BOUND
    while time.monotonic() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            try:
                if a is not None and a.get_process_id() == pid:
                    return App(a)
            except Exception:
                pass
        time.sleep(0.1)
    raise Failure(f"the program (pid {pid}) did not appear on the accessibility bus within {BOUND:.0f} s")


def start_stub(stub, folder):
    out = open(os.path.join(folder, "stub.out"), "w+")
    proc = subprocess.Popen([stub, "--port", "0"], stdout=out, stderr=subprocess.STDOUT)
    end = time.monotonic() + BOUND
    while time.monotonic() < end:
        out.seek(0)
        first = out.readline().strip()
        if first.startswith("http"):
            return proc, first
        if proc.poll() is not None:
            break
        time.sleep(0.05)
    raise Failure("the stand-in service did not start")


def journey(app, console):
    # --- Start: the automatic sign-in of the active account runs the club step at once.
    picker = app.dialog("Vyberte oddíl")
    tree = app.tree()
    show("accounts screen under the club picker", tree)
    lint(tree)
    frame = tree.one("frame", TITLE) if tree.find("frame") else tree.one("filler", TITLE)
    accounts = frame.one("list", "Účty ZBL")
    card = accounts.one("list item", "Petra Dvořáková")
    assert_labels(card, ["Petra Dvořáková", "predseda@kuzelky-vysocina.cz", "Sezona nevybrána", "Soutěž nevybrána",
                         "Zápas nevybrán"])
    for b in ("Přihlásit", "Upravit", "Smazat"):
        expect(card, "push button", b)
    expect(frame, "label", "Účty ZBL")
    expect(frame, "label", "Automatické přihlášení…")
    expect(frame, "push button", "Přidat účet")

    show("club picker", picker)
    expect(picker, "label", "Vyberte oddíl")
    options = picker.one("list", "Vyberte oddíl")
    assert_children(options, "list item", ["KK Slavia Třebíč – A (aktivní)", "Správce oddílu (oddíl 43)"])
    app.wait("the focus on the active option", lambda t: "focused" in t.one("dialog", "Vyberte oddíl").one(
        "list item", "KK Slavia Třebíč – A (aktivní)").states)
    expect(picker, "push button", "Zrušit")
    press(options.one("list item", "Správce oddílu (oddíl 43)"))

    switched = app.dialog("Oddíl přepnut")
    show("role switched", switched)
    lint(app.tree())
    expect(switched, "label", "Aktivní oddíl: Správce oddílu (oddíl 43)")
    press(expect(switched, "push button", "OK"))
    app.no_dialog("Oddíl přepnut")

    # --- The dashboard.
    def dashboard_loaded(t):
        status = [n for n in t.find("label") if re.fullmatch(r"\d+ aktivních · \d+ ukončených", n.name)]
        matches = t.find("list", "Zápasy")
        return t if status and matches and matches[0].children else None

    tree = app.wait("the dashboard with its matches", dashboard_loaded)
    show("dashboard", tree)
    lint(tree)
    expect(tree, "label", "Zápasy")
    expect(tree, "label", "Petra Dvořáková")
    for b in ("Nast.", "Obnovit", "Účty", "Odhlásit"):
        expect(tree, "push button", b)
    match_list = tree.one("list", "Zápasy")
    items = [c.name for c in match_list.children]
    if not all(re.fullmatch(r".+ - .+, .+, \d{4}-\d\d-\d\d \d\d:\d\d(:\d\d)?(, za .+)?", n) or n.startswith("UKONČENÉ (")
               for n in items):
        raise Failure(f"match items should read title, competition, date (and countdown):\n{match_list.dump()}")
    app.wait("the focus in the match list", lambda t: any(
        "focused" in n.states for n in t.one("list", "Zápasy").walk()))

    # --- Settings, the update offer and the saved message.
    press(expect(tree, "push button", "Nast."))
    tree = app.wait("the settings screen", lambda t: t.one("label", "Verze 0.2.1") and t)
    show("settings", tree)
    lint(tree)
    for text in ("Nastavení", "SLOŽKA KOLVAR", "Jeden adresář: vyst_a.csv, vyst_b.csv a hraci.dtb",
                 "Interval načítání CSV: 4 s", "ÚČTY", "Při více účtech sloučit zápasy do jednoho seznamu",
                 "SPUŠTĚNÍ", "AKTUALIZACE", "Zdroj aktualizací (nelze měnit)"):
        expect(tree, "label", text)
    folder = expect(tree, "text", "Cesta ke složce (např. C:\\Kuzelky)")
    if folder.text != console:
        raise Failure(f"the folder field reads {folder.text!r}, not {console!r}")
    expect(tree, "push button", "< Zpět")
    expect(tree, "push button", "Vybrat")
    all_accounts = expect(tree, "check box", "Načítat zápasy ze všech účtů")
    autostart = expect(tree, "check box", "Spouštět po startu (jen Windows)")
    updates = expect(tree, "check box", "Kontrolovat aktualizace při startu")
    if "checked" not in all_accounts.states or "checked" in updates.states:
        raise Failure(f"check boxes should read the stored settings\n{tree.dump()}")
    if "disabled" not in autostart.states or "checked" in autostart.states:
        raise Failure(f"the autostart check box should be off and disabled here\n{tree.dump()}")
    # (Not the update check's own box: the check at start, still to come, would follow it.)
    act(all_accounts, "Toggle")
    app.wait("the all-accounts check box cleared",
             lambda t: "checked" not in t.one("check box", "Načítat zápasy ze všech účtů").states)

    press(expect(tree, "push button", "Vybrat"))
    chooser = app.dialog("Složka Kolvar (vyst_a / vyst_b / hraci.dtb)")
    show("folder chooser", chooser)
    lint(app.tree())
    expect(chooser, "label", "Složka Kolvar (vyst_a / vyst_b / hraci.dtb)")
    expect(chooser, "label", console)
    expect(chooser, "label", "Vyberte složku v seznamu, nebo potvrďte aktuální cestu.")
    folders = expect(chooser, "list", "Složky")
    expect(folders, "list item", "..")
    expect(chooser, "push button", "Vybrat")
    press(expect(chooser, "push button", "Zrušit"))
    app.no_dialog("Složka Kolvar (vyst_a / vyst_b / hraci.dtb)")

    press(expect(tree, "push button", "Zkontrolovat aktualizace"))
    offer = app.dialog("Nová verze 0.3.0")
    show("update offer", offer)
    lint(app.tree())
    message = offer.one("label", match=r"Nová verze: .*")
    if not re.fullmatch(r"Nová verze: rychlejší načítání zápasů a opravy živého přenosu výsledků\.\n\n"
                        r"Otevřít stránku ke stažení\?\nhttp://127\.0\.0\.1:\d+/pinotek/", message.name):
        raise Failure(f"the update offer reads {message.name!r}")
    expect(offer, "push button", "Otevřít")
    press(expect(offer, "push button", "Zrušit"))
    app.no_dialog("Nová verze 0.3.0")

    press(app.tree().one("push button", "Uložit nastavení"))
    saved = app.dialog("Nastavení")
    show("settings saved", saved)
    expect(saved, "label", "Uloženo.")
    press(expect(saved, "push button", "OK"))
    app.no_dialog("Nastavení")
    press(app.tree().one("push button", "< Zpět"))
    show("dashboard again", app.wait("the dashboard again", dashboard_loaded))

    # --- A match: opened from the keyboard, as a screen reader's user does (the list has the focus).
    key("Return")
    preview = app.dialog("Simulace odesílání (vyst_a / vyst_b)")
    tree = app.tree()
    show("live mode under the upload preview", tree)
    lint(tree)
    expect(preview, "label", "Simulace odesílání (vyst_a / vyst_b)")
    expect(preview, "label", "Čekám na změnu CSV…")
    expect(preview, "label", "Zapněte odesílání – při změně souboru se zde ukáže PUT body.")
    body = expect(preview, "text", "Odesílaná data")
    if body.text != "(zatím žádný payload)" or "read-only" not in body.states:
        raise Failure(f"the body should be a read-only text with its first text\n{preview.dump()}")
    expect(preview, "push button", "JSON")
    for b in ("Zpět", "Zapnout odesílání", "Simulace", "Log", "Nast."):
        expect(tree, "push button", b)
    title = tree.one("label", match=r".+ - .+")
    logos = tree.find("image")
    if len(logos) != 2 or not all(re.fullmatch(r"Logo – .+", n.name) for n in logos):
        raise Failure(f"the live mode should show two team logos named by their teams\n{tree.dump()}")
    players = tree.one("list", "Hráči")
    names = [c.name for c in players.children]
    if names[:1] != ["DOMÁCÍ"] or "HOSTÉ" not in names or not any(
            re.fullmatch(r".+, \d+/\d+ ch\d+", n) for n in names):
        raise Failure(f"the player list should read the sides and each player with the score\n{players.dump()}")
    press(expect(preview, "push button", "Zavřít"))
    app.no_dialog("Simulace odesílání (vyst_a / vyst_b)")
    tree = app.tree()
    expect(tree, "label", title.name)

    press(expect(tree, "push button", "Log"))
    log = app.dialog("Log odesílání")
    show("log window", log)
    lint(app.tree())
    text = expect(log, "text", "Log odesílání")
    if text.text != "(sync neběží)" or "read-only" not in text.states:
        raise Failure(f"the log should be a read-only text reading (sync neběží)\n{log.dump()}")
    for b in ("Žurnál", "Uložit zprávu", "Kopírovat"):
        expect(log, "push button", b)
    press(expect(log, "push button", "Žurnál"))
    app.wait("the journal", lambda t: t.one("dialog", "Žurnál odesílání").one("text", "Žurnál odesílání"))
    press(app.tree().one("dialog", "Žurnál odesílání").one("push button", "Zavřít"))
    app.no_dialog("Žurnál odesílání")

    press(app.tree().one("push button", "Zapnout odesílání"))
    app.dialog("Simulace odesílání (vyst_a / vyst_b)")
    press(app.tree().one("dialog", "Simulace odesílání (vyst_a / vyst_b)").one("push button", "Zavřít"))
    app.wait("the send button switched", lambda t: t.one("push button", "Vypnout odesílání"))
    press(app.tree().one("push button", "Vypnout odesílání"))
    app.wait("the upload off", lambda t: t.one("label", "Odesílání vypnuto") and t.one("push button",
                                                                                      "Zapnout odesílání"))
    press(app.tree().one("push button", "Zpět"))
    tree = app.wait("the dashboard after the live mode", dashboard_loaded)

    # The same match through the item's own action, as a screen reader offers it.
    item = [n for n in tree.one("list", "Zápasy").children if n.name.startswith(title.name + ", ")][0]
    if not item.actions:
        raise Failure(f"a match item offers no action\n{item.dump()}")
    act(item, item.actions[0])
    app.dialog("Simulace odesílání (vyst_a / vyst_b)")
    press(app.tree().one("dialog", "Simulace odesílání (vyst_a / vyst_b)").one("push button", "Zavřít"))
    app.no_dialog("Simulace odesílání (vyst_a / vyst_b)")
    app.wait("the live mode of that match", lambda t: t.one("label", title.name))
    press(app.tree().one("push button", "Zpět"))
    app.wait("the dashboard after the live mode", dashboard_loaded)

    # --- The accounts screen's delete confirmation.
    press(app.tree().one("push button", "Účty"))
    tree = app.wait("the accounts screen", lambda t: t.one("list", "Účty ZBL") and t)
    press(tree.one("list item", "Petra Dvořáková").one("push button", "Smazat"))
    confirm = app.dialog("Smazat účet")
    show("delete confirmation", confirm)
    lint(app.tree())
    expect(confirm, "label", 'Opravdu smazat účet „Petra Dvořáková"?')
    expect(confirm, "push button", "Smazat")
    press(expect(confirm, "push button", "Zrušit"))
    app.no_dialog("Smazat účet")

    # --- The login screen and the error box of a refused sign-in.
    press(app.tree().one("push button", "Přidat účet"))
    tree = app.wait("the login screen", lambda t: t.one("push button", "Uložit a přihlásit") and t)
    show("login screen", tree)
    lint(tree)
    if len(tree.find("label", "Nový účet")) != 2:
        raise Failure(f"the header and the card should both read Nový účet\n{tree.dump()}")
    expect(tree, "label", "Název slouží k rozlišení stejného e-mailu s jiným zápasem.")
    expect(tree, "text", "Název účtu (volitelné)")
    email = expect(tree, "text", "E-mail")
    password = expect(tree, "password text", "Heslo")
    app.wait("the focus in the first empty field", lambda t: "focused" in t.one("text", "Název účtu (volitelné)").states)
    type_into(email, "spravce@sokol-husovice.cz")
    type_into(password, "spatne-heslo")
    press(tree.one("push button", "Uložit a přihlásit"))
    error = app.dialog("Přihlášení")
    show("error box", error)
    lint(app.tree())
    expect(error, "label", "Neplatný e-mail nebo heslo, případně vypršelo přihlášení.")
    expect(error, "push button", "OK")
    press(expect(error, "push button", "Detail"))
    error = app.wait("the error's detail", lambda t: t.one("dialog", "Přihlášení").find("text", "Technický detail")
                     and t.one("dialog", "Přihlášení"))
    show("error box with its detail", error)
    detail = error.one("text", "Technický detail")
    if not detail.text.startswith("[login]\n") or "read-only" not in detail.states:
        raise Failure(f"the detail should be a read-only text starting with its context\n{error.dump()}")
    expect(error, "push button", "Skrýt")
    press(expect(error, "push button", "OK"))
    app.no_dialog("Přihlášení")
    app.wait("the refusal in the status line",
             lambda t: t.one("label", "Neplatný e-mail nebo heslo, případně vypršelo přihlášení."))

    # --- The quit confirmation; "Přesto vypnout" ends the program.
    request_close()
    quit_box = app.dialog("Ukončit program?")
    show("quit confirmation", quit_box)
    lint(app.tree())
    expect(quit_box, "label", "Pokud program ukončíte, přestanou se odesílat výsledky na ZBL (live sync / CSV). "
                              "Opravdu chcete vypnout?")
    expect(quit_box, "push button", "Minimalizovat")
    app.wait("the focus on Zpět", lambda t: "focused" in t.one("dialog", "Ukončit program?").one(
        "push button", "Zpět").states)
    press(expect(quit_box, "push button", "Přesto vypnout"))


def assert_labels(node, expected):
    got = labels(node)
    if got != expected:
        raise Failure(f"labels {got} instead of {expected}\n{node.dump()}")


def assert_children(node, role, expected):
    got = [(c.role, c.name) for c in node.children]
    want = [(role, n) for n in expected]
    if got != want:
        raise Failure(f"children {got} instead of {want}\n{node.dump()}")


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    if len(args) != 3:
        print(__doc__)
        return 2
    program, stub, seed = args
    folder = tempfile.mkdtemp(prefix="zbl-a11y.")
    home = os.path.join(folder, "home")
    console = os.path.join(folder, "console")
    os.makedirs(home)
    os.makedirs(console)
    stub_proc, api = start_stub(stub, folder)
    origin = api[: -len("/api/v1")]
    env = dict(os.environ, HOME=home, ZBL_API_BASE_URL=api, ZBL_UPDATE_URL=origin + "/pinotek/version.json",
               ZBL_UPDATE_PAGE_URL=origin + "/pinotek/", QT_ACCESSIBILITY="1", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               QT_QPA_PLATFORM="xcb")
    app_proc = None
    try:
        subprocess.run([seed, "--email", "predseda@kuzelky-vysocina.cz", "--name", "Petra Dvořáková", "--csv-dir",
                        console], input="Vysocina-2026\n", text=True, env=env, check=True, capture_output=True)
        # No update check at start: the offer comes from the settings screen, at a known moment.
        settings_file = os.path.join(home, ".zbl_api", "settings.json")
        with open(settings_file, encoding="utf-8") as f:
            settings = json.load(f)
        settings["check_updates_on_start"] = False
        with open(settings_file, "w", encoding="utf-8") as f:
            json.dump(settings, f, ensure_ascii=False, indent=2)
        log = open(os.path.join(folder, "program.log"), "w")
        app_proc = subprocess.Popen([program], env=env, stdout=log, stderr=subprocess.STDOUT)
        journey(find_app(app_proc.pid), console)
        try:
            code = app_proc.wait(timeout=BOUND)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end after Přesto vypnout")
        if code != 0:
            raise Failure(f"the program ended with {code}")
        print("screen reader journey: 1 passed, 0 failed")
        return 0
    except Failure as e:
        print(f"FAILED: {e}", flush=True)
        if app_proc is not None:
            app_proc.kill()
            app_proc.wait()
        with open(os.path.join(folder, "program.log"), errors="replace") as f:
            print("--- program output (last 60 lines)\n" + "".join(f.readlines()[-60:]))
        print("screen reader journey: 0 passed, 1 failed")
        return 1
    finally:
        stub_proc.terminate()
        stub_proc.wait()


if __name__ == "__main__":
    sys.exit(main())
