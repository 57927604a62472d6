#!/usr/bin/python3
"""Finishes the MSI that wixl wrote from pelvaro.wxs, with msitools' own library (libmsi), in
what wixl 0.101 cannot say:
  - each setting's component is installed only where its property is given, so an install or
    upgrade without it leaves the PC's value as it is (wixl knows no component condition);
  - the settings' properties go from the client to the installing service (SecureCustomProperties;
    wixl knows no Secure attribute);
  - the summary stream: German template, both times the commit's, and the package code derived
    from the package's contents (wixl writes the build's time and a random one), so the same
    sources always give the same bytes while a package with other contents gets another code.
Usage: finish-msi.py <wixl's msi> <finished msi> <epoch seconds>"""
import hashlib
import os
import sys
import tempfile
import uuid

import gi

gi.require_version("Libmsi", "1.0")
from gi.repository import Libmsi  # noqa: E402

# Component and the property it writes; the component ids are pelvaro.wxs's.
SETTINGS = (("SettingZentrale", "ZENTRALE"), ("SettingStation", "STATION"),
            ("SettingPflicht", "PFLICHT"))
# Derived package codes live under Pelvaro's UpgradeCode.
UPGRADE_CODE = uuid.UUID("D3F67325-69FC-49AF-A727-0B0FA1923DB5")
# 100 ns steps from 1601-01-01 to 1970-01-01.
FILETIME_AT_UNIX_EPOCH = 116444736000000000


def change(database, sql):
    query = Libmsi.Query.new(database, sql)
    query.execute(None)
    query.close()


def select(database, sql):
    query = Libmsi.Query.new(database, sql)
    query.execute(None)
    rows = []
    while True:
        # None after the last row; a failing read raises.
        record = query.fetch()
        if record is None:
            break
        rows.append([record.get_string(i) for i in range(1, record.get_field_count() + 1)])
    query.close()
    return rows


def one_value(database, sql):
    rows = select(database, sql)
    if len(rows) != 1:
        sys.exit(f"finish-msi: expected one row of {sql!r}, found {len(rows)}")
    return rows[0][0]


def set_tables(database):
    for component, prop in SETTINGS:
        # Fails loudly when pelvaro.wxs renamed a component: the value would else be written
        # empty on every install.
        one_value(database, f"SELECT `Component` FROM `Component` WHERE `Component` = '{component}'")
        change(database, f"UPDATE `Component` SET `Condition` = '{prop}' "
                      f"WHERE `Component` = '{component}'")
        if one_value(database, f"SELECT `Condition` FROM `Component` "
                               f"WHERE `Component` = '{component}'") != prop:
            sys.exit(f"finish-msi: the condition of {component} was not set")
    secure = one_value(database, "SELECT `Value` FROM `Property` "
                                 "WHERE `Property` = 'SecureCustomProperties'")
    names = [name for name in secure.split(";") if name]
    names += [prop for _, prop in SETTINGS if prop not in names]
    change(database, "UPDATE `Property` SET `Value` = '" + ";".join(names) +
        "' WHERE `Property` = 'SecureCustomProperties'")


def write(source, target, epoch, package_code, change_tables):
    database = Libmsi.Database.new(source, Libmsi.DbFlags.TRANSACT, target)
    if change_tables:
        set_tables(database)
    summary = Libmsi.SummaryInfo.new(database, 20)
    filetime = FILETIME_AT_UNIX_EPOCH + epoch * 10_000_000
    summary.set_filetime(Libmsi.Property.CREATED_TM, filetime)
    summary.set_filetime(Libmsi.Property.LASTSAVED_TM, filetime)
    summary.set_string(Libmsi.Property.TEMPLATE, "x64;1031")
    summary.set_string(Libmsi.Property.UUID, "{" + str(package_code).upper() + "}")
    summary.persist()
    database.commit()


def main():
    source, target, epoch = sys.argv[1], sys.argv[2], int(sys.argv[3])
    folder = tempfile.mkdtemp(prefix="finish-msi-")
    try:
        # First with a null package code: those bytes are the package's contents alone.
        draft = os.path.join(folder, "draft.msi")
        write(source, draft, epoch, uuid.UUID(int=0), True)
        with open(draft, "rb") as contents:
            digest = hashlib.sha256(contents.read()).hexdigest()
        write(draft, target, epoch, uuid.uuid5(UPGRADE_CODE, "package " + digest), False)
    finally:
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
        os.rmdir(folder)


if __name__ == "__main__":
    main()
