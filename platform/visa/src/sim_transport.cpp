#include "sim_transport.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace zc::visa {
namespace {

struct SimEntry {
  std::vector<std::pair<std::string, std::string>> options;
  std::shared_ptr<sim::Counter> counter;
};

std::mutex gSimMutex;
std::map<std::string, SimEntry>& SimTable() {
  static std::map<std::string, SimEntry> table;  // keyed by canonical resource name
  return table;
}

bool HasKey(const std::vector<std::pair<std::string, std::string>>& options, std::string_view key) {
  return std::any_of(options.begin(), options.end(), [&](const auto& kv) {
    if (kv.first.size() != key.size()) return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(kv.first[i])) != key[i]) return false;
    }
    return true;
  });
}

class SimTransport final : public Transport {
 public:
  explicit SimTransport(std::shared_ptr<sim::Counter> counter) : counter_(std::move(counter)) {}

  ViStatus Open(const ResourceName&, Deadline) override {
    return counter_->Disconnected() ? VI_ERROR_CONN_LOST : VI_SUCCESS;
  }

  // Without END the bytes are only part of a message: they wait here until a write with END
  // completes it, so the counter never runs half a command.
  ViStatus Write(std::span<const std::uint8_t> data, std::size_t* written, Deadline,
                 bool sendEnd) override {
    *written = 0;
    std::string_view piece(reinterpret_cast<const char*>(data.data()), data.size());
    if (!sendEnd) {
      if (counter_->Disconnected()) return VI_ERROR_CONN_LOST;
      partial_.append(piece);
      *written = data.size();
      return VI_SUCCESS;
    }
    bool up;
    if (partial_.empty()) {
      up = counter_->Receive(piece);
    } else {
      partial_.append(piece);
      up = counter_->Receive(partial_);
      partial_.clear();
    }
    if (!up) return VI_ERROR_CONN_LOST;
    *written = data.size();
    return VI_SUCCESS;
  }

  ViStatus Read(std::span<std::uint8_t> buf, std::size_t* got, Deadline deadline,
                const ReadEnd& end) override {
    *got = 0;
    if (buf.empty()) return VI_SUCCESS_MAX_CNT;
    for (;;) {
      if (pending_.empty()) {
        switch (counter_->Reply(&pending_, deadline, &aborted_)) {
          case sim::ReadStatus::Ok:
            break;
          case sim::ReadStatus::Timeout:
            return VI_ERROR_TMO;
          case sim::ReadStatus::Disconnected:
            return VI_ERROR_CONN_LOST;
          case sim::ReadStatus::Interrupted:
            return VI_ERROR_ABORT;
        }
      }
      std::size_t n = std::min(buf.size() - *got, pending_.size());
      bool termChar = false;
      if (end.termCharEnabled) {
        const std::size_t at = pending_.find(static_cast<char>(end.termChar));
        if (at < n) {
          n = at + 1;
          termChar = true;
        }
      }
      std::memcpy(buf.data() + *got, pending_.data(), n);
      pending_.erase(0, n);  // what does not fit stays for the next read
      *got += n;
      if (termChar) return VI_SUCCESS_TERM_CHAR;
      // The message's END came with this chunk only when nothing of it is left over.
      if (pending_.empty() && !end.suppressEnd) return VI_SUCCESS;
      if (*got == buf.size()) return VI_SUCCESS_MAX_CNT;
      // END suppressed: the read goes on into the next reply message.
    }
  }

  ViStatus Clear(Deadline) override {
    pending_.clear();
    partial_.clear();
    if (counter_->Disconnected()) return VI_ERROR_CONN_LOST;
    counter_->DeviceClear();
    return VI_SUCCESS;
  }

  ViStatus GoToLocal(Deadline) override {
    if (counter_->Disconnected()) return VI_ERROR_CONN_LOST;
    counter_->GoToLocal();
    return VI_SUCCESS;
  }

  // Letting go of remote enable sends every device to local as well. Asserting it needs nothing
  // here: the counter goes remote with the next message it is sent.
  ViStatus ControlRen(ViUInt16 mode, Deadline deadline) override {
    switch (mode) {
      case VI_GPIB_REN_DEASSERT:
      case VI_GPIB_REN_DEASSERT_GTL:
      case VI_GPIB_REN_ADDRESS_GTL:
        return GoToLocal(deadline);
      default:
        return counter_->Disconnected() ? VI_ERROR_CONN_LOST : VI_SUCCESS;
    }
  }

  ViStatus ReadStb(ViUInt16* stb, Deadline) override {
    if (counter_->Disconnected()) return VI_ERROR_CONN_LOST;
    *stb = counter_->StatusByte(!pending_.empty());
    return VI_SUCCESS;
  }

  ViStatus AssertTrigger(Deadline) override {
    if (counter_->Disconnected()) return VI_ERROR_CONN_LOST;
    counter_->Trigger();
    return VI_SUCCESS;
  }

  // The counter requests service when a status bit that *SRE enables is set (RQS, 0x40).
  bool ServiceRequests() const override { return true; }

  ViStatus WaitServiceRequest(Deadline deadline) override {
    // The model has no interrupt line to wait on; a short poll of its status byte stands in.
    for (;;) {
      if (aborted_) return VI_ERROR_ABORT;
      if (counter_->Disconnected()) return VI_ERROR_CONN_LOST;
      if ((counter_->StatusByte(!pending_.empty()) & 0x40) != 0) return VI_SUCCESS;
      const auto now = Clock::now();
      if (now >= deadline) return VI_ERROR_TMO;
      std::this_thread::sleep_for(
          std::min<Clock::duration>(std::chrono::milliseconds(2), deadline - now));
    }
  }

  // Stays set: the session is closing, and a read that had not started waiting yet must not
  // start now.
  void Abort() override {
    aborted_ = true;
    counter_->Interrupt();
  }

  void Close() override {
    pending_.clear();
    partial_.clear();
  }

 private:
  std::shared_ptr<sim::Counter> counter_;
  std::string pending_;  // the unread rest of the current reply message
  std::string partial_;  // a message written in pieces without END so far
  std::atomic<bool> aborted_{false};
};

}  // namespace

std::shared_ptr<sim::Counter> SimulatedCounterFor(const DeclaredResource& resource) {
  std::vector<std::pair<std::string, std::string>> options = resource.options;
  // A USB counter answers with the serial its name carries unless told otherwise.
  if (resource.name.interface == InterfaceType::Usb && !HasKey(options, "serial")) {
    options.emplace_back("serial", resource.name.serial);
  }
  std::lock_guard lock(gSimMutex);
  SimEntry& entry = SimTable()[resource.name.Canonical()];
  if (!entry.counter || entry.options != options) {
    std::string error;
    auto parsed = sim::Options::FromKeyValues(options, &error);
    if (!parsed) return nullptr;
    auto counter = std::make_shared<sim::Counter>(std::move(*parsed));
    // A log asked for but not writable: the open fails rather than run the instrument unlogged.
    if (!counter->LogError().empty()) return nullptr;
    entry.options = std::move(options);
    entry.counter = std::move(counter);
  }
  return entry.counter;
}

std::shared_ptr<sim::Counter> SimulatedInstrument(std::string_view resourceName) {
  ParsedResourceName parsed = ParseResourceName(resourceName);
  if (!parsed.name) return nullptr;
  std::lock_guard lock(gSimMutex);
  auto it = SimTable().find(parsed.name->Canonical());
  return it == SimTable().end() ? nullptr : it->second.counter;
}

void ResetSimulatedInstruments() {
  std::lock_guard lock(gSimMutex);
  SimTable().clear();
}

std::unique_ptr<Transport> MakeSimTransport(std::shared_ptr<sim::Counter> counter) {
  return std::make_unique<SimTransport>(std::move(counter));
}

}  // namespace zc::visa
