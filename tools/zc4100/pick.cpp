#include "pick.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "ctr_list.h"
#include "profile.h"
#include "visa.h"

namespace zc::tool {

namespace {

constexpr int kExitNone = 1;
constexpr int kExitUsage = 2;
constexpr ViUInt32 kDefaultTimeoutMs = 2000;
constexpr std::size_t kMaxReply = 4096;  // an identification is one short line; more is noise

// Where the add-in's host looked: every GPIB instrument, every LAN instrument, and the counter's
// USB identifiers (in decimal when a library will not take them in hexadecimal).
struct Search {
  const char* expression;
  const char* fallback;
};
constexpr Search kSearches[] = {
    {"GPIB?*INSTR", nullptr},
    {"TCPIP?*", nullptr},
    {"USB?*::0x1A5B::0x1004::?*INSTR", "USB?*::6747::4100::?*INSTR"},
};

constexpr const char* kSection = "Pick";
constexpr const char* kLastAddressKey = "LastAddress";

void PrintUsage(std::FILE* out) {
  std::fputs(
      "usage: zc4100 pick [--timeout MS]\n"
      "\n"
      "Lists the counters found with their identification, connects the one chosen last time,\n"
      "and lets the user connect another. OK prints the connected resource name and exits 0;\n"
      "Cancel, or OK with nothing connected, prints nothing and exits 1.\n"
      "\n"
      "  --timeout MS   how long to wait for each identification (default 2000)\n"
      "\n"
      "  RES=$(zc4100 pick) && zc4100 query \"$RES\" \"*IDN?\"\n",
      out);
}

int Usage(const std::string& error) {
  std::fprintf(stderr, "zc4100 pick: %s\n", error.c_str());
  PrintUsage(stderr);
  return kExitUsage;
}

std::filesystem::path MemoryFile() {
  return std::filesystem::path(
             QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                 .toStdString()) /
         "zc4100" / "pick.ini";
}

// Instrument text for the list: control bytes escaped, the line end dropped.
QString ShowableReply(std::string_view bytes) {
  while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.remove_suffix(1);
  std::string text;
  for (unsigned char c : bytes) {
    if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      text += buf;
    } else {
      text += static_cast<char>(c);
    }
  }
  return QString::fromUtf8(text);
}

// "*IDN?" and its reply; a counter that does not answer gives the empty reply.
std::string Identify(ViSession rm, const char* resource, ViUInt32 timeoutMs) {
  ViSession vi = 0;
  if (viOpen(rm, resource, VI_NO_LOCK, 0, &vi) < VI_SUCCESS) return {};
  viSetAttribute(vi, VI_ATTR_TMO_VALUE, timeoutMs);
  static constexpr char kQuery[] = "*IDN?\n";
  ViUInt32 count = 0;
  std::string reply;
  if (viWrite(vi, reinterpret_cast<ViConstBuf>(kQuery), sizeof kQuery - 1, &count) >= VI_SUCCESS) {
    std::vector<ViByte> buf(256);
    for (;;) {
      count = 0;
      const ViStatus st = viRead(vi, buf.data(), static_cast<ViUInt32>(buf.size()), &count);
      if (st < VI_SUCCESS) break;
      reply.append(reinterpret_cast<const char*>(buf.data()), count);
      if (st != VI_SUCCESS_MAX_CNT || reply.size() >= kMaxReply) break;
    }
  }
  viClose(vi);
  return reply;
}

struct Found {
  std::string resource;
  std::string reply;
};

std::vector<Found> Discover(ViUInt32 timeoutMs) {
  std::vector<Found> found;
  ViSession rm = 0;
  if (viOpenDefaultRM(&rm) < VI_SUCCESS) return found;
  for (const Search& s : kSearches) {
    ViFindList list = 0;
    ViUInt32 count = 0;
    char name[VI_FIND_BUFLEN] = {};
    ViStatus st = viFindRsrc(rm, s.expression, &list, &count, name);
    if (st < VI_SUCCESS && s.fallback) st = viFindRsrc(rm, s.fallback, &list, &count, name);
    if (st < VI_SUCCESS) continue;
    std::vector<std::string> names;
    for (ViUInt32 i = 0; i < count; ++i) {
      if (i > 0 && viFindNext(list, name) < VI_SUCCESS) break;
      names.emplace_back(name);
    }
    viClose(list);
    for (const std::string& n : names) found.push_back({n, Identify(rm, n.c_str(), timeoutMs)});
  }
  viClose(rm);
  return found;
}

bool HaveDisplay() {
  for (const char* var : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* v = std::getenv(var);
    if (v && *v) return true;
  }
  return false;
}

}  // namespace

int Pick(const char* argv0, const std::vector<std::string>& args) {
  ViUInt32 timeoutMs = kDefaultTimeoutMs;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-h" || args[i] == "--help") {
      PrintUsage(stdout);
      return 0;
    }
    if (args[i] == "--timeout") {
      if (i + 1 >= args.size()) return Usage("--timeout needs a value in milliseconds");
      const std::string& v = args[++i];
      char* end = nullptr;
      const unsigned long ms = std::strtoul(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || v[0] == '-' || ms > 0xFFFFFFFFul) {
        return Usage("bad --timeout value '" + v + "'");
      }
      timeoutMs = static_cast<ViUInt32>(ms);
    } else {
      return Usage("unexpected '" + args[i] + "'");
    }
  }
  // Qt ends the process when it finds no display; say so plainly instead.
  if (!HaveDisplay()) {
    std::fputs("zc4100 pick: no display to show the window on (DISPLAY is not set)\n", stderr);
    return kExitNone;
  }

  const std::vector<Found> found = Discover(timeoutMs);
  if (found.empty()) std::fputs("zc4100 pick: no counter found\n", stderr);

  int argc = 1;
  char* argv[] = {const_cast<char*>(argv0), nullptr};
  QApplication app(argc, argv);
  QDialog window;
  window.setWindowTitle(QStringLiteral("Choose a counter"));
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  auto* list = new CTRList(&window);
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &window);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &window, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &window, &QDialog::reject);

  // What the host of the list does: fill it, then reconnect the counter chosen last time.
  list->ListClear();
  for (const Found& f : found) {
    list->IDN(ShowableReply(f.reply), QString::fromStdString(f.resource));
  }
  const std::filesystem::path memory = MemoryFile();
  list->setMark_Address(
      QString::fromStdString(zc::profile::GetString(memory, kSection, kLastAddressKey, "")));
  list->selmark();

  if (window.exec() != QDialog::Accepted) return kExitNone;
  const std::string chosen = list->mark_Address().toStdString();
  if (chosen.empty()) return kExitNone;
  std::error_code ec;
  std::filesystem::create_directories(memory.parent_path(), ec);
  std::string error;
  if (!zc::profile::WriteString(memory, kSection, kLastAddressKey, chosen, &error)) {
    std::fprintf(stderr, "zc4100 pick: the choice is not remembered: %s\n", error.c_str());
  }
  std::printf("%s\n", chosen.c_str());
  return 0;
}

}  // namespace zc::tool
