#!/usr/bin/env bash
# A throw-away PostgreSQL 15 for the tests of the central database, in a folder of its own:
#   scripts/test-postgres.sh start <dir>   made anew, started, its facts written to <dir>/env
#   scripts/test-postgres.sh stop <dir>    stopped and removed; nothing to do when not running
#   scripts/test-postgres.sh kill <dir>    its postmaster and every backend killed (SIGKILL), as
#                                          a crash of the server's machine leaves it; data kept
#   scripts/test-postgres.sh restart <dir> started again on the same data, port and password
# It listens on 127.0.0.1 only, on a free port, and takes only TLS connections of its test role
# with a password (scram-sha-256), checked against a CA made here for it; <dir>/other-ca.crt is
# a CA that did not sign it, for the test that a wrong CA is refused; <dir>/odbc the driver's
# registration for the tests (ODBCSYSINI). PostgreSQL refuses to run
# as root, so as root the server runs as the unprivileged system user postgres.
set -euo pipefail

pg_bin=/usr/lib/postgresql/15/bin
usage() {
    echo "usage: $0 start|stop|kill|restart <dir>" >&2
    exit 2
}
[ $# -eq 2 ] || usage
action=$1
dir=$(realpath -m "$2")

as_server_user() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

stop_server() {
    if [ -f "$dir/data/postmaster.pid" ]; then
        as_server_user "$pg_bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
}

# Gone, or a zombie no one reaped yet: either way it holds no port, file or memory any more.
process_gone() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null) || return 0
    [[ -z $state || $state == Z* ]]
}

kill_server() {
    [ -f "$dir/data/postmaster.pid" ] || {
        echo "$0: no server runs in $dir" >&2
        exit 1
    }
    local postmaster children pid waited
    postmaster=$(head -n 1 "$dir/data/postmaster.pid")
    # Stopped first, so it forks no backend while its children are listed.
    kill -STOP "$postmaster"
    children=$(ps -o pid= --ppid "$postmaster" || true)
    # shellcheck disable=SC2086
    kill -KILL "$postmaster" $children 2>/dev/null || true
    for pid in $postmaster $children; do
        waited=0
        until process_gone "$pid"; do
            waited=$((waited + 1))
            if [ "$waited" -gt 3000 ]; then
                echo "$0: process $pid of the server did not end" >&2
                exit 1
            fi
            sleep 0.01
        done
    done
    # The lock files name a process that is gone; a zombie not reaped yet would still answer to
    # its number and keep the server from starting again.
    rm -f "$dir/data/postmaster.pid" "$dir"/socket/.s.PGSQL.*
}

restart_server() {
    as_server_user "$pg_bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start \
        >/dev/null || {
        tail -n 20 "$dir/server.log" >&2
        exit 1
    }
}

free_port() {
    python3 -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])'
}

# A CA and, where asked, a certificate it signs for this machine's loopback names.
make_ca() {
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$2" \
        -keyout "$1.key" -out "$1.crt" 2>/dev/null
}
make_server_certificate() {
    openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" \
        -keyout "$dir/server.key" -out "$dir/server.csr" 2>/dev/null
    printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\n' >"$dir/server.ext"
    openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.crt" -CAkey "$dir/ca.key" \
        -CAcreateserial -days 2 -extfile "$dir/server.ext" -out "$dir/server.crt" 2>/dev/null
    rm -f "$dir/server.csr" "$dir/server.ext"
}

start_server() {
    stop_server
    mkdir -p "$dir/socket"
    chmod 0755 "$dir"
    make_ca "$dir/ca" "Pelvaro test CA"
    make_ca "$dir/other-ca" "Pelvaro other test CA"
    make_server_certificate
    rm -f "$dir/ca.key" "$dir/other-ca.key" "$dir/ca.srl"
    if [ "$(id -u)" -eq 0 ]; then chown -R postgres:postgres "$dir"; fi
    chmod 0600 "$dir/server.key"

    local port closed_port password
    port=$(free_port)
    # Free when the server started, and listened on by nothing of ours: a closed port.
    closed_port=$(free_port)
    while [ "$closed_port" = "$port" ]; do closed_port=$(free_port); done
    password=$(openssl rand -hex 24)
    as_server_user "$pg_bin/initdb" -D "$dir/data" -U postgres --auth-local=peer --auth-host=reject \
        -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || {
        cat "$dir/initdb.log" >&2
        exit 1
    }
    cat >>"$dir/data/postgresql.conf" <<EOF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = '$dir/socket'
ssl = on
ssl_cert_file = '$dir/server.crt'
ssl_key_file = '$dir/server.key'
password_encryption = 'scram-sha-256'
fsync = off
EOF
    # Only the test role over TLS with its password; the server's own user through its socket.
    cat >"$dir/data/pg_hba.conf" <<EOF
local all postgres peer
hostssl pelvaro_test pelvaro_test 127.0.0.1/32 scram-sha-256
host all all all reject
EOF
    as_server_user "$pg_bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 start >/dev/null || {
        cat "$dir/server.log" >&2
        exit 1
    }
    as_server_user "$pg_bin/psql" -h "$dir/socket" -p "$port" -U postgres -d postgres -v ON_ERROR_STOP=1 \
        -q >/dev/null <<EOF
CREATE ROLE pelvaro_test LOGIN PASSWORD '$password';
CREATE DATABASE pelvaro_test OWNER pelvaro_test ENCODING 'UTF8';
EOF
    # The password only in a file of the tests' user, as libpq's password file wants it.
    (
        umask 077
        printf '%s:%s:pelvaro_test:pelvaro_test:%s\n' 127.0.0.1 "$port" "$password" localhost "$port" "$password" >"$dir/pgpass"
    )
    chown "$(id -u):$(id -g)" "$dir/pgpass"
    chmod 0600 "$dir/pgpass"
    cat >"$dir/env" <<EOF
host=127.0.0.1
port=$port
closedPort=$closed_port
database=pelvaro_test
user=pelvaro_test
ca=$dir/ca.crt
otherCa=$dir/other-ca.crt
passfile=$dir/pgpass
EOF
    chmod 0644 "$dir/env"
}

# The driver the tests name: Debian's odbc-postgresql registers it; registered here if not.
ensure_driver() {
    if ! odbcinst -q -d -n "PostgreSQL Unicode" >/dev/null 2>&1; then
        local template
        template=$(mktemp)
        printf '[PostgreSQL Unicode]\nDescription=PostgreSQL ODBC driver (Unicode version)\nDriver=psqlodbcw.so\nSetup=libodbcpsqlS.so\n' \
            >"$template"
        odbcinst -i -d -f "$template" >/dev/null
        rm -f "$template"
    fi
}

# The tests' own driver registration (unixODBC reads it where ODBCSYSINI points): the driver
# registered above, with its logs off, since Debian's registration has every connection write
# a log file into /tmp.
write_test_driver_registration() {
    local driver
    driver=$(odbcinst -q -d -n "PostgreSQL Unicode" | sed -n 's/^Driver=//p')
    mkdir -p "$dir/odbc"
    printf '[PostgreSQL Unicode]\nDriver=%s\nCommLog=0\nDebug=0\n' "$driver" >"$dir/odbc/odbcinst.ini"
    : >"$dir/odbc/odbc.ini"
    chmod -R a+rX "$dir/odbc"
}

case $action in
start)
    ensure_driver
    start_server
    write_test_driver_registration
    ;;
stop) stop_server ;;
kill) kill_server ;;
restart) restart_server ;;
*) usage ;;
esac
