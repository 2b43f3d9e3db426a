// Real accounts for the tests of what one account of a store's group can do to
// another: a group like a store's, a station account that works in the store and
// a clerk's account that plants files there, each with a home of its own. They are
// made with groupadd and useradd under names no other run uses and removed when the
// object goes, also when the test fails. Only the superuser can make them: where
// that or the tools are missing, Make says why and the test is skipped.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace testing_support {

struct Account {
  std::string name;
  uid_t uid = 0;
  std::string home;  // its own, as the files the other account must not reach are
};

class StoreAccounts {
 public:
  StoreAccounts() = default;
  ~StoreAccounts();
  StoreAccounts(const StoreAccounts&) = delete;
  StoreAccounts& operator=(const StoreAccounts&) = delete;

  // Makes the group and both accounts; false with *why where they cannot be made.
  bool Make(std::string* why);

  const Account& station() const { return station_; }
  const Account& clerk() const { return clerk_; }
  const std::string& group() const { return group_; }
  gid_t group_id() const { return group_id_; }

  // Gives the directory and everything in it to the group as a store is given:
  // folders 2770, files 0660, programs 0770 (their owners stay).
  void GiveToGroup(const std::string& directory) const;
  // Runs work in a process of its own as the account (whose group is the
  // store's), in the current directory; returns what work returned, or a text
  // saying that it did not end by itself.
  std::string RunAs(const Account& account, const std::function<std::string()>& work) const;

 private:
  bool MakeAccount(const std::string& name, Account* account, std::string* why);
  std::string group_;
  gid_t group_id_ = 0;
  Account station_;
  Account clerk_;
  std::string made_group_;
  std::string made_users_[2];
};

// The bytes of a file, read without following a link at its name ("" when none).
std::string BytesOf(const std::string& path);

}  // namespace testing_support
