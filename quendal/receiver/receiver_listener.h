// What the receiver link tells the program: that a sentence of some kind was decoded into the
// receiver state, and failures the operator must be shown. The defaults do nothing, so the
// link runs on its own (tests) until the program plugs itself in.
#pragma once
#include "quendal/receiver/sentence_kind.h"

namespace quendal {

// Failures of the link the operator is told of.
enum class LinkNotice {
    kDateNotSet,      // the receiver's date could not be put into the clock
    kTimeNotSet,      // the receiver's time could not be put into the clock
    kCommandNotSent,  // a command of send_sentence_warn did not go out
};

class ReceiverListener {
public:
    virtual ~ReceiverListener() = default;

    // A sentence of this kind changed the receiver state.
    virtual void decoded(SentenceKind /*kind*/) {}
    virtual void notice(LinkNotice /*what*/) {}
};

}  // namespace quendal
