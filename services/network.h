// The station's network services: its connection number, the file and record
// names the file server wants, logical record locks between stations, and the
// station's file log. Only taking the logged locks can be refused; it says so, and
// tells a refusal (another station holds a record) from a failure (the lock could
// not be asked for at all).
//
// On a machine without the network (ZEB_STATION unset) every operation succeeds
// and the connection number is 0. On the network, logical records are real locks
// between processes (platform/locks/locks.h): one lock file per record name in the lock
// folder of the file's drive.
//
// An operation "on a channel" takes the DOS path of the file open on that channel.
#pragma once

#include <string>

#include "platform/locks/locks.h"
#include "platform/status.h"

namespace services {

// This machine's connection number (0 without the network). A connection setting
// out of range ends the program.
int ConnectionNumber();
// The same as two upper-case hexadecimal digits ("00" without the network).
std::string GetStationNumber();

// Turns a path into the 14-character network file name: drive, ":", name padded
// or cut to 8, ".", extension padded or cut to 3 (d:cust.mas -> "D:CUST    .MAS").
// A path shorter than 2 characters, or one whose name is blank, ends the program
// with its console message.
void MakeFcbName(std::string& path);
// The 38-byte file control block of a path: drive number (A = 1), the 8 name and 3
// extension bytes without the dot (each "_" sent as a blank), 26 zero bytes.
std::string FileControlBlock(std::string path);
// The 17-byte logical record name of a record of a file: length 16, drive letter,
// the 11 name bytes of its control block, the record number as four hexadecimal
// digits, low-order byte first (record 1 -> "0100", 258 -> "0201").
std::string LogicalRecordName(const std::string& path, int record);

// The lock that stands for a record of a file (record 0: the whole file), for a
// tool that must hold what the stations lock, whether or not it runs on the
// network itself.
platform::LockName RecordLock(const std::string& path, int record);

// Takes a closed file out of the station's file log, as every shared file is right
// after closing. The server keeps no such log here, so only the name is checked
// (an unusable name ends the program, as the server's refusal did).
void TakeFileOutOfLog(std::string path);
// Logs a record of the open file (record 0 stands for the whole file) without locking it.
void LogRecord(const std::string& open_file, int record);
enum class LockWait {
  kAllOrNone,     // every logged record at once, or none and false at once
  kUntilGranted,  // blocks until every logged record is granted
};
// Locks every logged record. *granted: every one is held now; false: another
// station holds one, and none is held. A lock that cannot be asked for at all (the
// lock folder cannot be made on a read-only store, the file system keeps no locks)
// is no refusal: the status fails, naming the file of the record and the system's
// reason, and none is held. Every lock is granted at once without the network.
platform::Status LockLoggedSet(LockWait wait, bool* granted);
// Verifies, before a write they guard, that every logged record locked earlier is
// still held, without taking any of them again: a lock the file server gave up
// (it restarted, or this machine was cut off from it) may be another station's by
// now. Fails with Status::Kind::kLost, naming the file of the record: "The
// connection to the file server was lost, and with it the lock on ZbArct.Ctl"
// (the system's reason goes to the system log); the caller writes nothing and says
// what to do. Always succeeds without the network.
platform::Status VerifyLoggedSet();
// Unlocks a record and takes it out of the log.
void ClearRecord(const std::string& open_file, int record);
// Unlocks every logged record and empties the log.
void ClearLoggedSet();

}  // namespace services
