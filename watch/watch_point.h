#pragma once
// The watch point of a remote call: a Unix-domain socket in the node folder through
// which the sysop's own user (or root) attaches with `fivedraw --watch`. A watcher is one
// more renderer of the screen (rows 1 to 23 as the caller sees them, the local status rows
// under them) and one more local keyboard; the first watcher to
// attach types, later ones look on. It is serviced as every platform wait ends (no thread),
// and a watcher that stalls or goes away never holds the door up: sends never block, and a
// watcher whose unsent output passes kMaxPending is disconnected.

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lines/os_poll_throttle.h"
#include "pc/keyboard.h"
#include "pc/renderer.h"
#include "pc/text_screen.h"
#include "pc/wait_source.h"
#include "watch/caller_view.h"
#include "watch/protocol.h"

namespace watch {

// The node a call is known by: the drop file's node number when it is one (1 to 5 digits),
// else the process id.
std::string WatchNode(const std::string& node_number);
// The socket's name for a node: program name + ".N" + node + ".SOCK".
std::string WatchPointName(const std::string& program_name, const std::string& node);

class WatchPoint : public pc::WaitSource {
 public:
  static constexpr std::size_t kMaxPending = 32 * 1024;
  static constexpr std::size_t kMaxWatchers = 8;

  // Passes everything to the local console's renderer and keyboard as well.
  WatchPoint(pc::Renderer& console_renderer, pc::Keyboard& console_keyboard);
  ~WatchPoint() override;
  WatchPoint(const WatchPoint&) = delete;
  WatchPoint& operator=(const WatchPoint&) = delete;

  // The local console and the watchers as one renderer and one keyboard.
  pc::Renderer& renderer() { return renderer_; }
  pc::Keyboard& keyboard() { return keyboard_; }

  // Where refusals and failures are told (one line each, without a line end).
  void SetLog(std::function<void(const std::string&)> log) { log_ = std::move(log); }
  // The summary a connecting watcher is sent.
  void SetSummary(std::function<CallSummary()> summary) { summary_ = std::move(summary); }
  // Every byte the door sends the caller, in order, so that watchers see the caller's
  // screen. Until the first, watchers see the local screen; Close stops following.
  void CallerSent(std::string_view bytes) { view_.Follow(bytes); }

  // Listens on a socket of that name in the current folder, mode 0600. A socket left by a
  // door that is gone is replaced; a live one, or any other file, is left alone (logged,
  // and false returned).
  bool Listen(const std::string& name);
  bool Listening() const { return listen_fd_ >= 0; }
  // The call is over (or will never be watched): attached watchers get the last screen and
  // kEnded, every connection is closed, the socket removed and the caller no longer
  // followed. Safe to call more than once.
  void Close();

  void AddWaitFds(std::vector<int>& fds) const override;
  void Service() override;

  // Connections (attached or not) and attached watchers, for tests.
  std::size_t Connections() const { return watchers_.size(); }

 private:
  struct Watcher {
    int fd = -1;
    bool attached = false;
    bool typist = false;
    bool role_sent = false;
    std::string in;
    std::string out;
    std::unique_ptr<pc::TextScreen> shown;  // what it was last sent; null: nothing yet
  };

  class TeeRenderer : public pc::Renderer {
   public:
    TeeRenderer(WatchPoint& point, pc::Renderer& console) : point_(point), console_(console) {}
    void Present(const pc::TextScreen& screen) override;
    void Restore() override { console_.Restore(); }

   private:
    WatchPoint& point_;
    pc::Renderer& console_;
  };
  class TeeKeyboard : public pc::Keyboard {
   public:
    TeeKeyboard(WatchPoint& point, pc::Keyboard& console) : point_(point), console_(console) {}
    void Pump() override;
    int WaitFd() const override { return console_.WaitFd(); }

   protected:
    // A watcher's keys taken in but not yet passed on end a wait at once.
    double DeviceWakeWithin() const override {
      return point_.keys_.empty() ? console_.WakeWithin() : 0;
    }

   private:
    WatchPoint& point_;
    pc::Keyboard& console_;
  };

  void Accept();
  // Reads what a watcher sent; false when it is to be dropped.
  bool Read(Watcher& watcher);
  bool Handle(Watcher& watcher, const Message& message);
  void Present(const pc::TextScreen& screen);
  // Queues bytes for a watcher; false when its unsent output grew past kMaxPending.
  bool Queue(Watcher& watcher, const std::string& bytes);
  // Sends what it can without blocking; false when the watcher is gone.
  bool Flush(Watcher& watcher);
  // Closes the watchers marked with fd -1 by Drop and gives the keyboard to the first
  // attached one left.
  void Sweep();
  void Drop(Watcher& watcher);
  void Log(const std::string& line);

  TeeRenderer renderer_;
  TeeKeyboard keyboard_;
  std::function<void(const std::string&)> log_;
  std::function<CallSummary()> summary_;
  int listen_fd_ = -1;
  std::string name_;
  dev_t device_ = 0;  // the socket file made, so that only it is ever removed
  ino_t inode_ = 0;
  std::vector<std::unique_ptr<Watcher>> watchers_;
  std::vector<std::string> keys_;  // keys of the typing watcher not yet taken
  const pc::TextScreen* last_screen_ = nullptr;
  CallerView view_;
  lines::OsPollThrottle throttle_;
};

}  // namespace watch
