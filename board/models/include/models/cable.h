// The narrow interface between a link controller and the cable that joins it to
// the other end. The controller's transmitter hands each token to its cable end
// with the board time when the token has left it; the cable delivers it to the
// far controller's LinkPort with the board time when it arrives there. A cable
// in memory delivers at once, at the same time; a cable between two boards
// carries the tokens over a socket.
#pragma once

#include "models/link_token.h"
#include "time/board_time.h"

namespace board {

// What a controller offers its cable: tokens from the far end arrive here.
class LinkPort {
 public:
  virtual ~LinkPort() = default;
  // The token has arrived at board time `when`, the present of the caller.
  virtual void receive(const LinkToken& token, BoardTime when) = 0;
  // What came over the cable at board time `when` could not be read: on a wire, a
  // parity error. The receiver counts it and the link goes down.
  virtual void line_error(BoardTime when) = 0;
};

// What a controller's transmitter drives.
class CableEnd {
 public:
  virtual ~CableEnd() = default;
  // The token has left the transmitter at board time `when`, the present of the caller.
  virtual void transmit(const LinkToken& token, BoardTime when) = 0;
  // The far end sent more credit or more data than a wire allows (the receiver has
  // counted a credit error). A cable between two boards drops such a peer.
  virtual void far_end_error() {}
};

}  // namespace board
