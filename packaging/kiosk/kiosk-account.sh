#!/bin/sh
# Makes a kiosk account for one counter station: its login shell is the station
# launcher, which starts the station the stations file gives the account and
# nothing else (no shell, no command given through ssh or su).
#
#   kiosk-account.sh ACCOUNT GROUP STORE STATION
#   kiosk-account.sh counter1 zebstore /srv/store 1
set -eu
[ $# -eq 4 ] || { echo "usage: $0 ACCOUNT GROUP STORE STATION" >&2; exit 2; }
account=$1 group=$2 store=$3 station=$4
launcher=$(command -v zeb-station) || { echo "zeb-station is not installed" >&2; exit 1; }
grep -qxF "$launcher" /etc/shells || echo "$launcher" >>/etc/shells
if id "$account" >/dev/null 2>&1; then
  usermod --shell "$launcher" --append --groups "$group" "$account"
else
  useradd --create-home --shell "$launcher" --groups "$group" "$account"
fi
mkdir -p /etc/zeb
touch /etc/zeb/stations
# One line per account: ACCOUNT STORE STATION.
grep -v "^$account[[:space:]]" /etc/zeb/stations >/etc/zeb/stations.new || true
echo "$account $store $station" >>/etc/zeb/stations.new
chmod 0644 /etc/zeb/stations.new
mv /etc/zeb/stations.new /etc/zeb/stations
echo "$account logs in to station $station of $store"
