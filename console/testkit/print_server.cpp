/*
 * Runs a private cupsd on the loopback address and keeps what it prints as files. The constructor
 * lays out the server's folders, writes its two configuration files and tries ports until lpstat
 * gets an answer. add_queue() then registers a queue whose device URI names a folder; the backend
 * script fills that folder and wait_for_jobs() polls it. Both sides meet in folder_ alone, while
 * port_ leads clients to the server through environment(), so the folder has to last as long as
 * the server.
 */
#include "testkit/print_server.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace pccon::testing {

namespace {

using namespace std::chrono_literals;

bool exists(const char* path) { return ::access(path, F_OK) == 0; }

// The backend: without arguments it names its device class, as CUPS asks; with a job it
// writes the job's bytes and then its title into the folder its device URI names.
constexpr const char* backend_script = R"(#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct pccontest "Unknown" "pccon test file"'; exit 0; fi
out=${DEVICE_URI#pccontest:}
if [ -n "$6" ]; then cat -- "$6"; else cat; fi > "$out/job-$1.bytes" || exit 1
printf '%s' "$3" > "$out/job-$1.part" && mv "$out/job-$1.part" "$out/job-$1.title"
)";

// The temporary stream closes at the end of its statement, so the text is written before the mode
// changes; chmod sets that mode whatever the umask is.
void write_file(const std::string& path, const std::string& text, mode_t mode) {
  std::ofstream(path, std::ios::binary) << text;
  ::chmod(path.c_str(), mode);
}

}  // namespace

// One missing path gives false, the text-only driver's included, so a test with raw queues alone
// is told no as well.
bool PrintServer::available() {
  for (const char* path :
       {"/usr/sbin/cupsd", "/usr/lib/cups/daemon/cups-driverd", "/usr/sbin/lpadmin", "/usr/bin/lp",
        "/usr/share/cups/drv/cupsfilters.drv", "/usr/lib/cups/filter/texttotext"})
    if (!exists(path)) return false;
  return true;
}

PrintServer::PrintServer(const std::string& folder) : folder_(folder) {
  namespace fs = std::filesystem;
  // The filters run as the server's user (lp), so the folders are open to read.
  ::chmod(folder.c_str(), 0755);
  for (const char* sub : {"etc", "etc/ppd", "spool", "tmp", "cache", "state", "log", "bin",
                          "bin/backend", "queues"})
    fs::create_directories(folder + "/" + sub);
  for (const char* sub : {"etc", "bin", "bin/backend", "queues"})
    ::chmod((folder + "/" + sub).c_str(), 0755);
  // ServerBin points into this folder, so CUPS's own programs have to be found here through links,
  // beside the test's backend. create_symlink throws where a link already stands: each server
  // needs a folder not used for one before.
  for (const char* part : {"filter", "daemon", "cgi-bin", "notifier", "monitor", "driver"})
    fs::create_symlink(std::string("/usr/lib/cups/") + part, folder + "/bin/" + part);
  // Owner-only, so that the server runs it as its own user (root in CI) and it can write
  // into the test's folders.
  write_file(folder + "/bin/backend/pccontest", backend_script, 0700);
  write_file(folder + "/cups-files.conf",
             "ServerRoot " + folder + "/etc\nRequestRoot " + folder + "/spool\nTempDir " +
                 folder + "/tmp\nCacheDir " + folder + "/cache\nStateDir " + folder +
                 "/state\nServerBin " + folder + "/bin\nDataDir /usr/share/cups\nAccessLog " +
                 folder + "/log/access_log\nErrorLog " + folder + "/log/error_log\nPageLog " +
                 folder + "/log/page_log\nFileDevice No\n",
             0644);
  // Tests run one after another on the ports 20600 to 20699, each from its process's own.
  for (int attempt = 0; attempt < 10 && server_ < 0; ++attempt) {
    // Process 12345 tries 20645, then 20652; its ninth attempt wraps round to 20601. Ten steps of
    // 7 stay below 100, so no port comes twice.
    port_ = 20600 + static_cast<int>((::getpid() + attempt * 7) % 100);
    // Written anew for each attempt, since the port changes. The policy asks for no login, which
    // lets lpadmin add queues without a password.
    write_file(folder + "/cupsd.conf",
               "Listen 127.0.0.1:" + std::to_string(port_) +
                   "\nLogLevel debug\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                   "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                   "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                   "</Policy>\n",
               0644);
    SpawnOptions o;
    o.env = inherited({"PATH"});
    o.errors = folder + "/cupsd.log";
    // -f keeps cupsd in the foreground, so the spawned pid is the server's own and can be waited
    // for and signalled.
    o.args = {"-f", "-c", folder + "/cupsd.conf", "-s", folder + "/cups-files.conf"};
    const pid_t pid = spawn_program("/usr/sbin/cupsd", o);
    // Up once lpstat reaches it; a port already taken ends it at once.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Three ways out: lpstat succeeds and server_ takes the pid, which ends the outer loop too;
    // the child has ended; or ten seconds are over. The last two leave server_ at -1 and lead to
    // the next port.
    for (;;) {
      SpawnOptions q;
      q.env = environment();
      q.args = {"-r"};
      if (run_to_end("/usr/bin/lpstat", q) == 0) {
        server_ = pid;
        break;
      }
      int status = 0;
      // With WNOHANG this gives 0 while the server runs, and its pid once it has ended, which also
      // reaps it.
      if (::waitpid(pid, &status, WNOHANG) == pid) break;  // it ended
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        wait_child(pid);
        break;
      }
      std::this_thread::sleep_for(50ms);
    }
  }
  if (server_ < 0)
    throw std::runtime_error("cupsd did not come up: " + read_whole_file(folder + "/cupsd.log") +
                             read_whole_file(folder + "/log/error_log"));
}

PrintServer::~PrintServer() {
  // A pid of -1 would make kill() signal every process the user may signal.
  if (server_ <= 0) return;
  ::kill(server_, SIGTERM);
  if (!wait_for_child(server_, std::chrono::steady_clock::now() + 10s)) ::kill(server_, SIGKILL);
}

Environment PrintServer::environment() const {
  Environment env = inherited({"PATH", "LANG"});
  env["CUPS_SERVER"] = "127.0.0.1:" + std::to_string(port_);
  return env;
}

void PrintServer::add_queue(const std::string& name, const std::string& encoding) {
  const std::string out = folder_ + "/queues/" + name;
  // Made before the queue is: the backend writes into it, and wait_for_jobs() throws when it
  // cannot open the folder.
  std::filesystem::create_directories(out);
  SpawnOptions o;
  o.env = environment();
  o.errors = folder_ + "/lpadmin.log";
  // After -p, -E enables the queue and lets it accept jobs; before it, the same letter would ask
  // for encryption.
  o.args = {"-p", name, "-E", "-v", "pccontest:" + out};
  if (!encoding.empty()) {
    o.args.insert(o.args.end(), {"-m", "drv:///cupsfilters.drv/textonly.ppd", "-o",
                                 "PrinterEncoding=" + encoding});
  }
  if (run_to_end("/usr/sbin/lpadmin", o) != 0)
    throw std::runtime_error("lpadmin failed: " + read_whole_file(folder_ + "/lpadmin.log"));
}

std::vector<PrintServer::Job> PrintServer::wait_for_jobs(const std::string& queue,
                                                         std::size_t count) const {
  namespace fs = std::filesystem;
  const std::string out = folder_ + "/queues/" + queue;
  std::vector<int> ids;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // The backend renames the title into place last, so a .title file means that the bytes are
  // complete too. The ids are gathered afresh on each pass.
  for (;;) {
    ids.clear();
    for (const auto& entry : fs::directory_iterator(out)) {
      const std::string name = entry.path().filename().string();
      // stoi stops at the dot: "job-12.title" gives 12.
      if (name.starts_with("job-") && name.ends_with(".title"))
        ids.push_back(std::stoi(name.substr(4)));
    }
    if (ids.size() >= count || std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(50ms);
  }
  // A folder is listed in no particular order; sorting as numbers puts job 10 after job 9.
  std::sort(ids.begin(), ids.end());
  std::vector<Job> jobs;
  for (int id : ids) {
    if (jobs.size() == count) break;
    const std::string base = out + "/job-" + std::to_string(id);
    jobs.push_back({read_whole_file(base + ".title"), read_whole_file(base + ".bytes")});
  }
  return jobs;
}

}  // namespace pccon::testing
