'''A systemd user manager for tests, as a python3-dbusmock template (see UserManagerMock.h).

It answers the manager calls that the scheduler's systemd backend makes, on the unit files of one folder (the
parameter "unit_dir"), and starts a service by running its ExecStart= line, with the variables that systemd gives a
service a timer started. Of the timers it keeps the rules that decide when a task's program starts: a timer with
OnStartupSec= or OnBootSec= elapses that long after the manager's start (the computer's start counts as the same
moment), at once when it is started after that time; OnCalendar= never elapses during a test. The mock's LogOn
starts the manager anew: it stops every unit and starts those enabled for timers.target and default.target.

Besides the calls, the log (-l) gets a line "start UNIT by TRIGGER" for each service started, TRIGGER being the
timer or "hand" for StartUnit, and "exit UNIT CODE" when its program ends.
'''

import os
import shlex
import signal
import subprocess
import time

import dbus
from gi.repository import GLib

from dbusmock import MOCK_IFACE, mockobject

BUS_NAME = 'org.freedesktop.systemd1'
MAIN_OBJ = '/org/freedesktop/systemd1'
MAIN_IFACE = 'org.freedesktop.systemd1.Manager'
UNIT_IFACE = 'org.freedesktop.systemd1.Unit'
SYSTEM_BUS = False

NO_SUCH_UNIT = 'org.freedesktop.systemd1.NoSuchUnit'
FILE_NOT_FOUND = 'org.freedesktop.DBus.Error.FileNotFound'
STARTUP_TARGETS = ('timers.target', 'default.target')


def load(mock, parameters):
    mock.unit_dir = str(parameters['unit_dir'])
    mock.output = str(parameters.get('output', os.devnull))
    mock.environment = {}
    mock.loaded = {}      # unit name -> the text of its file when the manager read it
    mock.enabled = {}     # unit name -> the targets that want it
    mock.pending = {}     # timer name -> GLib sources of its coming elapses
    mock.processes = {}   # service name -> its running program
    mock.refusals = {}    # method name -> the D-Bus error it answers with
    mock.next_job = 1
    mock.started = time.monotonic()
    mock.AddProperties(MAIN_IFACE, {'Version': 'v252'})


def refuse_if_asked(mock, method):
    error = mock.refusals.get(method)
    if error:
        raise dbus.exceptions.DBusException(f'{method} refused by the test', name=error)


def unit_path(name):
    return MAIN_OBJ + '/unit/' + ''.join(c if c.isalnum() else '_' for c in name)


def file_text(mock, name):
    try:
        with open(os.path.join(mock.unit_dir, name), encoding='utf-8') as f:
            return f.read()
    except OSError:
        return None


def section(text, name):
    '''The (key, value) lines of section [name].'''
    lines, inside = [], False
    for line in text.splitlines():
        line = line.strip()
        if line.startswith('['):
            inside = line == f'[{name}]'
        elif inside and '=' in line:
            key, value = line.split('=', 1)
            lines.append((key.strip(), value.strip()))
    return lines


def load_unit(mock, name):
    '''The unit's text as the manager knows it; a unit it does not know yet is read on first use.'''
    if name not in mock.loaded:
        text = file_text(mock, name)
        if text is None:
            raise dbus.exceptions.DBusException(f'Unit {name} not found.', name=NO_SUCH_UNIT)
        mock.loaded[name] = text
        if unit_path(name) not in mockobject.objects:
            mock.AddObject(unit_path(name), UNIT_IFACE,
                           {'Id': name, 'LoadState': 'loaded', 'ActiveState': 'inactive'}, [])
    return mock.loaded[name]


def set_state(name, state):
    mockobject.objects[unit_path(name)].UpdateProperties(UNIT_IFACE, {'ActiveState': state})


def state(name):
    obj = mockobject.objects.get(unit_path(name))
    return str(obj.props[UNIT_IFACE]['ActiveState']) if obj else 'inactive'


def start_unit(mock, name, trigger):
    text = load_unit(mock, name)
    if state(name) == 'active':
        return
    set_state(name, 'active')
    if name.endswith('.timer'):
        start_timer(mock, name, text)
    elif name.endswith('.service'):
        start_service(mock, name, text, trigger)


def start_timer(mock, name, text):
    for key, value in section(text, 'Timer'):
        if key not in ('OnStartupSec', 'OnBootSec'):
            continue
        due = mock.started + float(value)
        wait_ms = max(0, int((due - time.monotonic()) * 1000))
        if wait_ms == 0:
            elapse(mock, name, text)
            continue
        source = []

        def fire(source=source):
            mock.pending[name].remove(source[0])
            elapse(mock, name, text)
            return False

        source.append(GLib.timeout_add(wait_ms, fire))
        mock.pending.setdefault(name, []).append(source[0])


def elapse(mock, timer, text):
    unit = dict(section(text, 'Timer')).get('Unit', timer[:-len('.timer')] + '.service')
    start_unit(mock, unit, timer)


def start_service(mock, name, text, trigger):
    command = dict(section(text, 'Service')).get('ExecStart', '')
    argv = [word.replace('%%', '%').replace('$$', '$') for word in shlex.split(command)]
    env = dict(os.environ)
    env.update(mock.environment)
    if trigger != 'hand':
        env['TRIGGER_UNIT'] = trigger
        env['TRIGGER_TIMER_REALTIME_USEC'] = str(int(time.time() * 1000000))
        env['TRIGGER_TIMER_MONOTONIC_USEC'] = str(int(time.monotonic() * 1000000))
    mock.log(f'start {name} by {trigger}')
    try:
        # A session of its own stands for the service's control group: a stop ends everything it started.
        with open(mock.output, 'ab') as out:
            process = subprocess.Popen(argv, env=env, stdout=out, stderr=out, start_new_session=True)
    except OSError:
        set_state(name, 'inactive')
        mock.log(f'exit {name} 203')
        return
    mock.processes[name] = process

    def ended(_pid, status):
        process.returncode = os.waitstatus_to_exitcode(status)
        if mock.processes.get(name) is process:
            del mock.processes[name]
            set_state(name, 'inactive')
        mock.log(f'exit {name} {process.returncode}')

    GLib.child_watch_add(GLib.PRIORITY_DEFAULT, process.pid, ended)


def stop_unit(mock, name):
    load_unit(mock, name)
    for source in mock.pending.pop(name, []):
        GLib.source_remove(source)
    process = mock.processes.pop(name, None)
    if process:
        try:
            os.killpg(process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    set_state(name, 'inactive')


def job(mock):
    mock.next_job += 1
    return dbus.ObjectPath(f'{MAIN_OBJ}/job/{mock.next_job}')


@dbus.service.method(MAIN_IFACE, in_signature='', out_signature='')
def Reload(self):
    refuse_if_asked(self, 'Reload')
    for name in list(self.loaded):
        text = file_text(self, name)
        if text is not None:
            self.loaded[name] = text
        elif state(name) != 'active':
            del self.loaded[name]


@dbus.service.method(MAIN_IFACE, in_signature='ss', out_signature='o')
def StartUnit(self, name, _mode):
    refuse_if_asked(self, 'StartUnit')
    start_unit(self, str(name), 'hand')
    return job(self)


@dbus.service.method(MAIN_IFACE, in_signature='ss', out_signature='o')
def RestartUnit(self, name, _mode):
    refuse_if_asked(self, 'RestartUnit')
    stop_unit(self, str(name))
    start_unit(self, str(name), 'hand')
    return job(self)


@dbus.service.method(MAIN_IFACE, in_signature='ss', out_signature='o')
def StopUnit(self, name, _mode):
    refuse_if_asked(self, 'StopUnit')
    stop_unit(self, str(name))
    return job(self)


@dbus.service.method(MAIN_IFACE, in_signature='s', out_signature='o')
def GetUnit(self, name):
    if str(name) not in self.loaded:
        raise dbus.exceptions.DBusException(f'Unit {name} not loaded.', name=NO_SUCH_UNIT)
    return dbus.ObjectPath(unit_path(str(name)))


@dbus.service.method(MAIN_IFACE, in_signature='asbb', out_signature='ba(sss)')
def EnableUnitFiles(self, files, _runtime, _force):
    refuse_if_asked(self, 'EnableUnitFiles')
    changes = []
    for name in map(str, files):
        text = file_text(self, name)
        if text is None:
            raise dbus.exceptions.DBusException(f'Unit file {name} does not exist.', name=FILE_NOT_FOUND)
        targets = [value for key, value in section(text, 'Install') if key == 'WantedBy']
        self.enabled[name] = targets
        changes += [('symlink', f'{target}.wants/{name}', name) for target in targets]
    return (True, dbus.Array(changes, signature='(sss)'))


@dbus.service.method(MAIN_IFACE, in_signature='asb', out_signature='a(sss)')
def DisableUnitFiles(self, files, _runtime):
    refuse_if_asked(self, 'DisableUnitFiles')
    changes = []
    for name in map(str, files):
        if file_text(self, name) is None:
            raise dbus.exceptions.DBusException(f'Unit file {name} does not exist.', name=FILE_NOT_FOUND)
        changes += [('unlink', f'{target}.wants/{name}', '') for target in self.enabled.pop(name, [])]
    return dbus.Array(changes, signature='(sss)')


@dbus.service.method(MAIN_IFACE, in_signature='as', out_signature='')
def SetEnvironment(self, assignments):
    for assignment in map(str, assignments):
        key, value = assignment.split('=', 1)
        self.environment[key] = value


@dbus.service.method(MOCK_IFACE, in_signature='ss', out_signature='')
def Refuse(self, method, error):
    '''Makes the manager answer Method with the D-Bus error Error ("" answers again).'''
    self.refusals[str(method)] = str(error)


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='')
def LogOn(self):
    '''Starts the manager anew, as the user's next log on after the last session ended.'''
    for name in list(self.loaded):
        if state(name) == 'active':
            stop_unit(self, name)
    self.loaded = {}
    self.started = time.monotonic()
    for name, targets in sorted(self.enabled.items()):
        if any(target in STARTUP_TARGETS for target in targets):
            start_unit(self, name, 'hand')


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='as')
def RunningServices(self):
    '''The services whose program runs.'''
    return dbus.Array(sorted(self.processes), signature='s')
