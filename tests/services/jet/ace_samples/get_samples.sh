#!/usr/bin/env bash
# Gets the Access 2007-2019 sample databases the reader's tests compare against, the
# encrypted ones among them. They come from the test data of three format libraries and
# are not kept in this repository; the tests skip without them. Each file is checked against its SHA-256 before it is kept.
#
#   get_samples.sh [DEST]     DEST defaults to ../shared/fixtures/accdb beside the project
#
# Sources, in this order: a local clone named by MDB_READER_GIT / JACKCESS_GIT /
# JACKCESS_ENCRYPT_GIT (a git directory; the file is read at the commit below), else the
# file at that commit on GitHub.
#
# Licences: mdb-reader (https://github.com/andipaetzold/mdb-reader) is MIT licensed;
# Jackcess (https://github.com/jahlborn/jackcess) and Jackcess Encrypt
# (https://github.com/jahlborn/jackcessencrypt) are Apache-2.0 licensed. NOTICE names them.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
dest="${1:-$here/../../../../../shared/fixtures/accdb}"
mkdir -p "$dest"

mdb_reader_commit=42b25c7aee6154ab11d0aa7f901fbd8bca3d5fd5
jackcess_commit=7a3433dc34cfb8d68b2530215b1027b4dec4bdde
jackcess_encrypt_commit=ffabba29c00cad14b8a46335c624f636249f52f9

# name | project | path in the project | sha256
samples="
V2007_test.accdb|mdb-reader|test/data/V2007/test.accdb|c2c3352c71aa3985bd620a322521eb9f67391cbb19ba9fefc376a24575896df7
V2010_test.accdb|mdb-reader|test/data/V2010/test.accdb|3cf2ff01454374abce0ee2203b89d166fe0120fb4f235894c0bbacce2abe8e18
V2016_bigint.accdb|mdb-reader|test/data/V2016/bigint.accdb|431ff25ec436db0cdc6dff017a67f5eadae66aba38c14c25aa55b85b8d0aa5ea
V2016_attachments.accdb|mdb-reader|test/data/V2016/attachments.accdb|1362f6bf865db294a382bbb05ef6af14c4f776768f436d458d3e028a1cdf45bc
office_crypto_4_2.accdb|mdb-reader|test/encryption/data/office-agile-4.2.accdb|bbabd68b6cd9c581348fe1c967a9e55bdd3cde893229c83c2198d822fd4069d2
office_crypto_4_4.accdb|mdb-reader|test/encryption/data/office-agile-4.4.accdb|03566c5aec35394a293ce5cdb400cb931b3ef3bb7f303bb202810209d00a655e
db2007-oldenc.accdb|jackcess-encrypt|src/test/data/db2007-oldenc.accdb|174ba7ff6349d4f929adf555f5035c0722923776662f30a523f2933827d9558e
db2007-enc.accdb|jackcess-encrypt|src/test/data/db2007-enc.accdb|fa6cd4ed7639dee40ad288ff6c530356ea050bde36dbde5e4328fee6aa07f306
db2013-enc.accdb|jackcess-encrypt|src/test/data/db2013-enc.accdb|3e9ee219a7ca9bf7dee261f6455f298887603d41c82ea0c5bc06d8831f09637a
db-nonstandard.accdb|jackcess-encrypt|src/test/data/db-nonstandard.accdb|5e93bad848e0262ea8952c14db897d63f8588ca22870043ab7cf954d865b4b39
complexDataTestV2007.accdb|jackcess|src/test/data/V2007/complexDataTestV2007.accdb|66c655ad9f9f290c51ed808d704c2a09a7b0d6047583c6a4c67405f708cac0c3
calcFieldTestV2010.accdb|jackcess|src/test/data/V2010/calcFieldTestV2010.accdb|bf95642c1e661b7fb7f615124bbb8dcc614c539fff080947ae24a1e3d6ea07dd
extDateTestV2019.accdb|jackcess|src/test/data/V2019/extDateTestV2019.accdb|bb6d7af8e5275c1143b5f68447b2f96bd11e460fbec6856de7b3e339ccb53cf6
"

fetch() { # project path out
    local project=$1 path=$2 out=$3 git_dir commit url
    if [ "$project" = mdb-reader ]; then
        git_dir="${MDB_READER_GIT:-}"; commit=$mdb_reader_commit
        url="https://raw.githubusercontent.com/andipaetzold/mdb-reader/$commit/$path"
    elif [ "$project" = jackcess-encrypt ]; then
        git_dir="${JACKCESS_ENCRYPT_GIT:-}"; commit=$jackcess_encrypt_commit
        url="https://raw.githubusercontent.com/jahlborn/jackcessencrypt/$commit/$path"
    else
        git_dir="${JACKCESS_GIT:-}"; commit=$jackcess_commit
        url="https://raw.githubusercontent.com/jahlborn/jackcess/$commit/$path"
    fi
    if [ -n "$git_dir" ]; then
        git --git-dir="$git_dir" show "$commit:$path" > "$out"
    else
        curl -fsSL "$url" -o "$out"
    fi
}

status=0
while IFS='|' read -r name project path sum; do
    [ -n "$name" ] || continue
    if [ -f "$dest/$name" ] && echo "$sum  $dest/$name" | sha256sum -c --status; then continue; fi
    tmp="$(mktemp)"
    if fetch "$project" "$path" "$tmp" && echo "$sum  $tmp" | sha256sum -c --status; then
        mv "$tmp" "$dest/$name"
        chmod 644 "$dest/$name"
        echo "got $name"
    else
        rm -f "$tmp"
        echo "could not get $name from $project ($path)" >&2
        status=1
    fi
done <<< "$samples"
exit $status
