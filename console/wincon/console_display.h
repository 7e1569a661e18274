// The Windows console display (cmd, PowerShell, Windows Terminal): the screen in the
// terminal's cells, written by the same writer as on other systems as virtual-terminal
// sequences in UTF-8; the keys read as console input records, by scan code and the
// layout's character. The console's modes, code pages, cursor and colours are given back
// on every way out.
#pragma once

#include <deque>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/display.h"
#include "terminal/compose.h"
#include "terminal/frame.h"

namespace pccon::wincon {

class ConsoleDisplay final : public Display {
 public:
  // Takes over the console of `input` and `output` (HANDLEs); throws DisplayUnavailable
  // where it cannot show virtual-terminal sequences (a console before Windows 10).
  ConsoleDisplay(const RealClock& clock, void* input, void* output);
  ~ConsoleDisplay() override;
  ConsoleDisplay(const ConsoleDisplay&) = delete;
  ConsoleDisplay& operator=(const ConsoleDisplay&) = delete;

  void present(const Screen& screen) override;
  void gather_keys(const Screen& screen, KeyQueue& keys) override;
  void idle(const Screen& screen, KeyQueue& keys, std::optional<Units> deadline,
            bool wake_on_key) override;
  void finish(const Screen& screen, int status) override;

 private:
  void draw(const Screen& screen);
  void write(const std::string& bytes);
  void update_size();
  // Takes the input records there are, without waiting.
  void read_input(const Screen& screen);
  void look_at_stop();
  // Gives the console back as it was; `text` is written on its normal screen after.
  void restore(const std::string& text);

  const RealClock& clock_;
  void* input_;
  void* output_;
  struct Saved {
    unsigned long input_mode = 0, output_mode = 0;
    unsigned input_code_page = 0, output_code_page = 0;
    unsigned short attributes = 7;
    unsigned long cursor_size = 25;
    bool cursor_visible = true;
  } saved_;
  bool restored_ = false;
  terminal::FrameWriter writer_{terminal::ColourDepth::truecolor};
  terminal::Frame frame_;
  terminal::ComposeOptions options_;
  terminal::Composer composer_;
  bool blinking_ = false;
  Units next_blink_ = 0;
  std::deque<Key> keys_;
  bool break_requested_ = false;
  bool finished_ = false;
};

}  // namespace pccon::wincon
