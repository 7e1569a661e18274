// A Console on a virtual clock with keys from a script, for unit tests of procedures.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "headless/headless_display.h"

namespace pccon::testing {

// Every tone the program queued, in order.
class ToneRecorder final : public SoundSink {
 public:
  void tone(const Tone& tone) override { tones.push_back(tone); }
  void stop(Units at) override { stops.push_back(at); }
  std::vector<Tone> tones;
  std::vector<Units> stops;
};

class TestConsole {
 public:
  explicit TestConsole(const std::string& key_script = "", Text command_tail = {},
                       std::optional<std::string> printer_setting = std::nullopt);
  Console& console() { return *console_; }
  Console* operator->() { return console_.get(); }
  VirtualClock& clock() { return clock_; }
  const std::vector<Tone>& tones() const { return tones_.tones; }
  const Screen& screen() const { return console_->screen(); }
  // Row r of the screen as UTF-8 glyphs (width characters).
  std::string row_text(int r) const;
  // Runs `body` and gives the status it ended with (0 when it returned, 3 when the
  // script ran out, the code of an escaping ConsoleError).
  int run(const std::function<void(Console&)>& body);

 private:
  VirtualClock clock_;
  ToneRecorder tones_;
  std::unique_ptr<HeadlessDisplay> display_;
  std::unique_ptr<Console> console_;
};

}  // namespace pccon::testing
