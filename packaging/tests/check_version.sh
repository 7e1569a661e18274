#!/bin/sh
# The version and its date as the build has them (VERSION DATE) are the newest entry of
# debian/changelog (the third argument).
set -eu
version=$1 date=$2 changelog=$3
logged=$(dpkg-parsechangelog -l "$changelog" -S Version)
logged_date=$(date -u -d "$(dpkg-parsechangelog -l "$changelog" -S Date)" +%F)
if [ "$logged" != "$version" ] || [ "$logged_date" != "$date" ]; then
  echo "the build is $version of $date, debian/changelog's newest entry $logged of $logged_date"
  exit 1
fi
