// A user's history file: record 0 is the header, entries follow in date order (YYMMDD text).
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "data/record_file.h"
#include "data/records.h"

namespace kelv::data {

std::string user_id_text(int user);       // "007"
std::string history_file_name(int user);  // "hist007.dat"
std::string temp_file_name(int user);     // "temp007.dat"

// The user's history file for reading and writing; nothing when it cannot be opened or the
// user is outside 1..kHighestUser (the caller decides what that means).
std::optional<RecordFile> try_open_history(int user, std::string_view dir = {});

// Creates the file with its header record when it does not exist yet; an existing file is left
// as it is. True when the file was created.
bool create_history_file(int user, std::string_view dir = {});

// Places `entry` after every entry of the same or an earlier date, shifting the later ones one
// record on, from the last one backwards. The header is never read or moved.
void insert_entry(RecordFile& history, const HistoryRecord& entry);

// Removes record r (0 < r < count) of the user's history file as one change (joined when the
// caller has one): the later records move one place back, so nothing before r is read or
// written. The caller closes its own handle first and opens the file again afterwards.
void delete_entry(int user, long r, std::string_view dir = {});

// Whether an entry other than record r (the header left out) satisfies `match`; r's
// neighbours are asked first.
bool other_entry_matches(RecordFile& history, long r,
                         const std::function<bool(const HistoryRecord&)>& match);

// Whether record k (0 < k < count) still holds the entry `shown`: its date, code and the five
// reals. A deletion inside a change asks this first, so that it never removes an
// entry another copy put in that place after the screen listed it.
bool history_record_is(RecordFile& history, long k, const HistoryRecord& shown);

// Rewrites the user's history file as one change (transaction.h; it joins the caller's): the
// file is written in place from the first record that differs, journaled, so a crash or a
// failure leaves the old history and the file keeps its mode and owner. The caller closes its
// own handle first and opens the file again afterwards.
//
// `records` is the whole new file, header included.
void rewrite_history(int user, std::span<const HistoryRecord> records, std::string_view dir = {});
// Keeps record k of the current file (header included, k from 0) when keep(k, record) is true.
void rewrite_history(int user, const std::function<bool(long, const HistoryRecord&)>& keep,
                     std::string_view dir = {});

}  // namespace kelv::data
