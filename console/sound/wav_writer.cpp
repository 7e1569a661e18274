/*
 * Writes a run's tones as a 16-bit mono WAV file. The constructor opens the file at once with a
 * header for zero samples, so an unusable path fails at the start. Samples are rendered from the
 * synthesizer only at the end, by finish() or else by the destructor, both through
 * write_samples(), which then puts the real sizes in the header and closes the file. A null file_
 * marks that as done.
 */
#include "sound/wav_writer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include "run/outputs.h"
#include "core/errors.h"
#include "core/quoting.h"
#include "core/settings.h"

namespace pccon {

namespace {

// The 44-byte header of a 16-bit mono PCM file.
std::array<unsigned char, 44> wav_header(int rate, std::uint32_t data_bytes) {
  std::array<unsigned char, 44> h{};
  std::size_t at = 0;
  const auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) h[at++] = static_cast<unsigned char>(t[i]);
  };
  // Lowest byte first, as WAV wants: 2036 (0x7F4) in four bytes becomes F4 07 00 00.
  const auto put = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) h[at++] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
  };
  tag("RIFF");
  // The RIFF size leaves out its own tag and size field: 44 - 8 = 36 header bytes, plus the data.
  put(36 + data_bytes, 4);
  tag("WAVE");
  tag("fmt ");
  put(16, 4);
  put(1, 2);  // PCM
  put(1, 2);  // mono
  put(static_cast<std::uint32_t>(rate), 4);
  put(static_cast<std::uint32_t>(rate) * 2, 4);  // bytes a second
  put(2, 2);   // bytes a frame
  put(16, 2);  // bits a sample
  tag("data");
  put(data_bytes, 4);
  return h;
}

}  // namespace

WavWriter::WavWriter(const std::string& path, int sample_rate, std::uint32_t most_data)
    : path_(path), most_data_(std::min(most_data, longest_data)), synth_(sample_rate) {
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) throw SettingError(output_failure("PCCON_WAV", path, errno));
  const auto header = wav_header(sample_rate, 0);
  if (std::fwrite(header.data(), 1, header.size(), file_) != header.size() ||
      std::fflush(file_) != 0) {
    // Kept before fclose, which may change errno.
    const int error = errno;
    std::fclose(file_);
    file_ = nullptr;
    throw SettingError(output_failure("PCCON_WAV", path, error));
  }
}

WavWriter::~WavWriter() {
  // A run that was never finished still leaves every tone that was queued.
  if (file_) write_samples(synth_.end());
}

void WavWriter::finish(Units at) {
  if (!file_) return;
  // Ends a tone that would sound past the run's end.
  synth_.stop(at);
  if (const int error = write_samples(synth_.sample_at(at)); error != 0)
    throw OutputError(output_failure("PCCON_WAV", path_, error));
  // Known only after write_samples() has set it; by then the shortened file is complete and
  // closed, so the throw costs no samples.
  if (cut_) {
    // Two bytes a sample: 44739 seconds, for example, reads as 12 h 25 min 39 s.
    const std::int64_t seconds = most_data_ / 2 / synth_.sample_rate();
    throw OutputError("PCCON_WAV: " + quote_value(path_) + " ends after " +
                      std::to_string(seconds / 3600) + " h " + std::to_string(seconds / 60 % 60) +
                      " min " + std::to_string(seconds % 60) +
                      " s, the most a WAV file holds; the rest of the run is not in it");
  }
}

int WavWriter::write_samples(std::int64_t samples) {
  // A WAV file counts its bytes in 32 bits.
  const std::int64_t most = most_data_ / 2;
  // A bound of 2000 bytes holds 1000 samples; a run of exactly 1000 is not cut.
  cut_ = samples > most;
  samples = std::min(samples, most);
  std::vector<std::int16_t> block(1 << 16);
  std::vector<unsigned char> bytes(block.size() * 2);
  bool ok = true;
  for (std::int64_t first = 0; first < samples && ok;) {
    const auto count = static_cast<std::size_t>(std::min<std::int64_t>(block.size(), samples - first));
    synth_.render(first, std::span(block.data(), count));
    for (std::size_t i = 0; i < count; ++i) {
      // The unsigned copy keeps the bit pattern, so -2 becomes 0xFFFE and is stored as FE FF.
      const auto v = static_cast<std::uint16_t>(block[i]);
      bytes[2 * i] = static_cast<unsigned char>(v & 0xFF);
      bytes[2 * i + 1] = static_cast<unsigned char>(v >> 8);
    }
    ok = std::fwrite(bytes.data(), 1, 2 * count, file_) == 2 * count;
    first += static_cast<std::int64_t>(count);
    // Blocks are rendered in rising order, so nothing before `first` is asked for again.
    synth_.forget_before(first);
  }
  const auto header = wav_header(synth_.sample_rate(), static_cast<std::uint32_t>(2 * samples));
  // After a failed sample write the chain stops at once, and the header keeps its zero length.
  ok = ok && std::fflush(file_) == 0 && std::fseek(file_, 0, SEEK_SET) == 0 &&
       std::fwrite(header.data(), 1, header.size(), file_) == header.size() &&
       std::fflush(file_) == 0;
  // Read before fclose can change errno; EIO stands in for a zero errno, so a failure never
  // returns 0.
  const int error = ok ? 0 : (errno != 0 ? errno : EIO);
  const bool closed = std::fclose(file_) == 0;
  // Cleared on failure too, or the destructor would write to a closed file.
  file_ = nullptr;
  if (error != 0) return error;
  return closed ? 0 : (errno != 0 ? errno : EIO);
}

std::unique_ptr<SoundSink> make_wav_writer(const std::string& path) {
  return std::make_unique<WavWriter>(path);
}

}  // namespace pccon
