// The fiber switch over Boost.Context's fcontext: a switch saves the callee-saved
// registers on the stack it leaves and restores those of the stack it resumes,
// with no system call (no signal mask is saved: the board's signals are not
// per fiber). A jump hands the resumed fiber the context it left, which is stored
// back into the fiber that switched.
#include <boost/context/detail/fcontext.hpp>

#include "executive/fiber.h"

namespace board {

namespace fcontext = boost::context::detail;

struct Fiber::Context {
  fcontext::fcontext_t saved = nullptr;  // while the fiber is not running
};

struct Fiber::Variant {
  // What the switching fiber hands over, on its stack until it is resumed.
  struct Switch {
    Fiber* from;
    Fiber* to;
  };

  // A fiber resumes: the one that switched to it is suspended at `transfer.fctx`.
  static Switch& arrived(fcontext::transfer_t transfer) {
    Switch& request = *static_cast<Switch*>(transfer.data);
    request.from->context_->saved = transfer.fctx;
    return request;
  }

  // A new fiber's first entry.
  static void entry(fcontext::transfer_t transfer) {
    Switch& request = arrived(transfer);
    request.to->start(*request.from);
  }
};

Fiber::Fiber() : context_(std::make_unique<Context>()) {}

Fiber::Fiber(Body body, std::size_t stack_bytes)
    : body_(body),
      stack_(std::make_unique<FiberStack>(stack_bytes)),
      context_(std::make_unique<Context>()),
      stack_bottom_(stack_->bottom()),
      stack_bytes_(stack_->size()) {
  context_->saved = fcontext::make_fcontext(stack_->top(), stack_->size(), &Variant::entry);
}

Fiber::~Fiber() = default;

void Fiber::jump(Fiber& from, Fiber& to) {
  Variant::Switch request{&from, &to};
  Variant::arrived(fcontext::jump_fcontext(to.context_->saved, &request));
}

}  // namespace board
