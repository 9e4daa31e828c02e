#include "shell/start_up.h"

#include <span>
#include <string_view>

#include "data/access.h"
#include "data/record_file.h"
#include "data/session.h"
#include "data/transaction.h"
#include "shell/credits.h"
#include "shell/login.h"
#include "shell/menus.h"
#include "ui/toolkit.h"
#include "values/fatal.h"
#include "version.h"

namespace kelv::shell {

namespace {
constexpr const char* kNoFolderHint =
    "kelv: make a data folder with `kelvtool init DIR`, or start kelv in it";
// Under the credits when no login is asked; the cursor waits one cell past it.
constexpr ui::Label kContinue{1, 24, "hit any 'key' to continue"};

// Where the blocks of the credits start; the product line follows the credit lines.
constexpr int kCreditsRow = 1;
constexpr int kFirstWordRow = 10;
constexpr int kSecondWordRow = 16;

void write_lines(int row, std::span<const std::string_view> lines) {
  for (std::string_view line : lines) ui::write_at(1, row++, line);
}
}  // namespace

std::string product_line() {
  return std::string(kProductName) + " " KELV_VERSION "  " + std::string(kProductNotice);
}

void show_credits() {
  ui::low_intensity();
  ui::clear_screen();
  write_lines(kCreditsRow, kCreditLines);
  ui::write_at(1, kCreditsRow + static_cast<int>(kCreditLines.size()), product_line());
  write_lines(kFirstWordRow, kBlockFirstWord);
  write_lines(kSecondWordRow, kBlockSecondWord);
}

void run_start_up() {
  ui::set_background(ui::standard_background());
  // A change that a killed copy left half done goes before anything is read.
  data::recover_folder();
  {
    // Started outside a data folder: the error stop says how to make one.
    if (!data::file_exists(std::string(data::kPasswordFile)))
      values::set_error_stop_hint(kNoFolderHint);
    data::RecordFile password_file = data::open_password_file();
    values::set_error_stop_hint(nullptr);
    data::PasswordRecord record = data::read_password_record(password_file);
    show_credits();
    ui::high_intensity();
    if (data::passwords_required(record)) {
      run_login(password_file, record);
    } else {
      // Whoever logged in last stays this copy's login; every function grants full access
      // while passwords are not required.
      data::set_session_login(record.login_id, record.login_password);
      ui::write_at(kContinue.column, kContinue.row, kContinue.text);
      ui::go_to(kContinue.column + static_cast<int>(kContinue.text.size()) + 1, kContinue.row);
      ui::wait_key();
    }
  }
  run_main_menu();
}

}  // namespace kelv::shell
