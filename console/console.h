#pragma once
// The sysop's console: the terminal the door was started from, when there is one and it is
// not the caller's line. Without it the door runs headless.

#include <memory>
#include <string>

#include "console/terminal_renderer.h"
#include "pc/keyboard.h"
#include "pc/renderer.h"

namespace console {

// True when fd is the terminal tty_fd reaches: the same device, or the controlling terminal
// that /dev/tty stands for.
bool SameTerminal(int fd, int tty_fd);

// Opens the controlling terminal (/dev/tty, read-write, never becoming the controlling
// terminal anew). When stdio_is_caller is set, a terminal that is also standard input or
// output is the caller's line and is not used. The descriptor, or -1 when there is none to
// use.
int OpenSysopTerminal(bool stdio_is_caller = true);

// Takes the terminal tty_fd reaches as this program's sysop screen: a descriptor of its own
// on the terminal's device, non-blocking (a key another process takes first never leaves a
// read waiting), holding an exclusive lock on the device, so that of the doors sharing one
// terminal only one paints it and reads its keys. -1 when another holds it. Where the device
// cannot be opened by a path of its own, a non-blocking descriptor without the lock.
int ClaimTerminal(int tty_fd);

// The terminal type the local screen is painted for: $TERM, or without one (an environment
// a board or a service manager cleared) a common type this machine knows.
std::string LocalTerminalType();

// The local console as the program wires it: a terminal renderer and keyboard on the
// sysop's terminal when it is usable and no other door shows its screen there, otherwise the
// headless renderer and no keyboard. Only a terminal taken is ever put in another mode.
// renderer() and keyboard() stay the same objects for the whole program, so the console
// can still move onto the terminal once it is known that the caller is elsewhere.
class Console {
 public:
  explicit Console(bool stdio_is_caller = true);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  pc::Renderer& renderer() { return renderer_; }
  pc::Keyboard& keyboard() { return keyboard_; }
  // True when the console is a real terminal.
  bool OnTerminal() const { return fd_ >= 0; }
  // Why a terminal that was there shows no local screen (its terminal type is unknown);
  // empty when the screen is shown or there is no terminal.
  const std::string& Note() const { return note_; }
  // Ctrl-C typed at the terminal ends the program as an interrupt signal does (the exit
  // sequence runs, the money is saved, the terminal is given back). While the terminal is
  // too small for the door's screen, its notice says how to leave, and q and Esc do the
  // same; every other key reaches the door as always.
  static constexpr const char* kTooSmallHint =
      "Press q, Esc or Ctrl-C to leave the door, or make the terminal larger.";

  // The caller turned out to be on another line (a serial device): a terminal on standard
  // input or output is then the sysop's. Takes it when the console is still headless.
  void CallerIsElsewhere();

 private:
  // The renderer and keyboard handed out: they pass everything to the current ones.
  class ForwardingRenderer : public pc::Renderer {
   public:
    void Present(const pc::TextScreen& screen) override { inner->Present(screen); }
    void Restore() override { inner->Restore(); }
    pc::Renderer* inner = nullptr;
  };
  class ForwardingKeyboard : public pc::Keyboard {
   public:
    void Pump() override;
    int WaitFd() const override { return inner->WaitFd(); }
    pc::Keyboard* inner = nullptr;
    const TerminalRenderer* terminal = nullptr;  // the renderer on the terminal, if any

   protected:
    double DeviceWakeWithin() const override { return inner->WakeWithin(); }
  };

  void Open(bool stdio_is_caller);

  int fd_ = -1;       // the terminal the screen is painted on
  int keys_fd_ = -1;  // its claim: the keys are read here
  std::string note_;
  std::unique_ptr<pc::Renderer> terminal_renderer_;
  std::unique_ptr<pc::Keyboard> terminal_keyboard_;
  ForwardingRenderer renderer_;
  ForwardingKeyboard keyboard_;
};

}  // namespace console
