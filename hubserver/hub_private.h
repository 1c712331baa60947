// The files the hub makes: its SQLite database and the write-ahead log and index beside it, which
// hold every BBS's signing secret as much as the database does.
#pragma once

// From now on every file and directory the process makes is its owner's only, whatever the umask
// it was started with.
void hub_make_files_private(void);
