# Sourced by the Wine tests of the line, after wine-join.sh: the tests' PostgreSQL as its env
# file names it, the line's settings under a key of the test's own below HKEY_CURRENT_USER
# (PELVARO_SETTINGS_KEY, removed again by remove_key), psql for looking into the database, and
# pelvaro-cli.exe runs. The sourcing script defines fail() and sets $work and $cli first.
# pelvaro_line_setup <postgres env> <odbc folder> <key name>: sets host, port, closed, database,
# user, ca, passfile, run_id and key, and exports ODBCSYSINI and PELVARO_SETTINGS_KEY.
pelvaro_line_setup() {
    local pg_env=$1 odbc=$2 name=$3
    fact() { sed -n "s/^$1=//p" "$pg_env"; }
    host=$(fact host) port=$(fact port) closed=$(fact closedPort) database=$(fact database)
    user=$(fact user) ca=$(fact ca) passfile=$(fact passfile)
    run_id="$(head -c 4 /dev/urandom | od -An -tx1 | tr -d ' \n')"
    key="Software\\$name$run_id"
    export ODBCSYSINI="$odbc" PELVARO_SETTINGS_KEY="$key"
}

# line_connection <port>: the connection string a line's settings name, the server's certificate
# checked against the tests' CA, the password from libpq's password file.
line_connection() {
    echo "Driver={PostgreSQL Unicode};Server=$host;Port=$1;Database=$database;Uid=$user;pqopt={sslrootcert=$ca passfile=$passfile}"
}

remove_key() { wine reg delete "HKCU\\$key" /f >/dev/null 2>&1 || true; }
set_value() { wine reg add "HKCU\\$key" /v "$1" /t REG_SZ /d "$2" /f >/dev/null; }

query() {
    PGPASSFILE="$passfile" PGSSLROOTCERT="$ca" PGSSLMODE=verify-full \
        psql -X -A -t -h "$host" -p "$port" -U "$user" -d "$database" -c "$1"
}

# run_cli <name> <expected exit code> <argument>...: output in <name>.out, errors in <name>.err.
run_cli() {
    local name=$1 expected=$2 rc=0
    shift 2
    wine "$cli" "$@" >"$work/$name.out" 2>"$work/$name.err" || rc=$?
    [ "$rc" = "$expected" ] ||
        fail "pelvaro-cli $* ended with $rc, expected $expected: $(cat "$work/$name.err")"
}

# The user's journal folder of the Wine prefix, as pelvaro-cli.exe names it (Unix path).
journal_folder_of_prefix() {
    winepath -u "$(wine "$cli" protokoll --json |
        python3 -c 'import json, sys; print(json.load(sys.stdin)["folder"])')"
}
