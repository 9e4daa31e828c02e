#!/usr/bin/env bash
# Builds a small club folder and its site for the browser and HTML tests:
#   make_site.sh KELVTOOL WORKDIR
# WORKDIR/club is the data folder, WORKDIR/site the site as of 2026-03-11, WORKDIR/site-ids the
# same with IDs for names.
set -euo pipefail
kelvtool=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work"
echo secret | "$kelvtool" -q init club
# A name that is markup, one outside ASCII (stored in code page 437), one with an ampersand.
cat > users.csv <<'CSV'
name,sex,weight,age,address,city_state,zip
Anna Berg,F,130,34,1 Hidden Lane,Springfield,99999
<svg/onload=alert()>,M,180,41,2 Hidden Lane,Springfield,99999
José Ärö & Co,M,170,52,3 Hidden Lane,Springfield,99999
CSV
"$kelvtool" -q import users users.csv club
# User 1's entries are the table the browser test checks against: runs of days 16-17 February,
# 2-4 and 10-11 March; running days of 4, 4, 2 + 2 and 5 miles, cycling days of 12 and 10.
cat > entries.csv <<'CSV'
user_id,date,code,time,amount,elevation
1,2026-02-16,3,30,1000,
1,2026-02-17,3,20,1200,
1,2026-03-02,1,30,4,
1,2026-03-03,1,40,4,
1,2026-03-03,2,60,12,
1,2026-03-04,1,20,2,
1,2026-03-04,1,10,2,
1,2026-03-10,1,50,5,
1,2026-03-11,2,45,10,
2,2026-01-05,32,60,,
2,2026-03-09,32,45,,
2,2026-03-10,13,18,,
3,2026-03-01,28,30,4,1
3,2026-03-05,1,70,7,
CSV
"$kelvtool" -q import entries.csv club
"$kelvtool" -q export users --format json club > users.json
"$kelvtool" -q site --data club --date 2026-03-11 site
"$kelvtool" -q site --data club --date 2026-03-11 --ids site-ids
