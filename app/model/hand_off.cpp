#include "model/hand_off.h"

#include "scan/owner_queue.h"
#include "scan/work_executor.h"

namespace varneth {

// Everything but `alive` and the two seams is read and written on the GUI
// thread only; workers hold the State only to send jobs back.
struct HandOff::State {
    State(std::shared_ptr<tessik::WorkExecutor> e, std::shared_ptr<tessik::OwnerQueue> q, Order o)
        : executor(std::move(e)), mainQueue(std::move(q)), order(o) {}

    const std::shared_ptr<tessik::WorkExecutor> executor;
    const std::shared_ptr<tessik::OwnerQueue> mainQueue;
    const Order order;
    // False from the HandOff's destruction on; also read by workers whose
    // dropped work tells the GUI thread so.
    std::atomic<bool> alive{true};
    uint64_t generation = 0;

    // Serial order: the requests waiting for their turn, and the running turn.
    struct Turn {
        std::function<void()> step;
        std::shared_ptr<QPromise<void>> ended;
    };
    std::deque<Turn> waiting;
    bool turnRunning = false;
    bool inStep = false;
    bool startingTurns = false;
    size_t openInTurn = 0;  // requests of the running turn not yet applied or dropped
    std::shared_ptr<QPromise<void>> turnEnded;

    static void requestEnded(const std::shared_ptr<State>& state) {
        if (!state->alive) return;
        --state->openInTurn;
        endTurnIfDone(state);
    }

    static void endTurnIfDone(const std::shared_ptr<State>& state) {
        if (!state->turnRunning || state->inStep || state->openInTurn > 0) return;
        state->turnRunning = false;
        if (auto ended = std::exchange(state->turnEnded, nullptr)) ended->finish();
        if (!state->startingTurns) startTurns(state);
    }

    static void startTurns(const std::shared_ptr<State>& state) {
        state->startingTurns = true;
        while (state->alive && !state->turnRunning && !state->waiting.empty()) {
            Turn turn = std::move(state->waiting.front());
            state->waiting.pop_front();
            state->turnRunning = true;
            state->turnEnded = std::move(turn.ended);
            state->inStep = true;
            turn.step();
            state->inStep = false;
            endTurnIfDone(state);
        }
        state->startingTurns = false;
    }
};

// One request on its way. A request of a serial turn that is dropped unrun
// still ends its part of the turn, from whichever thread lets it go.
struct HandOff::Ticket {
    std::shared_ptr<State> state;
    std::optional<uint64_t> generation;  // for latest(): the generation it belongs to
    bool inTurn = false;
    bool landed = false;

    ~Ticket() {
        if (inTurn && !landed && state->alive)
            state->mainQueue->post([state = state] { State::requestEnded(state); });
    }
};

HandOff::HandOff(std::shared_ptr<tessik::WorkExecutor> executor, std::shared_ptr<tessik::OwnerQueue> mainQueue,
                 Order order)
    : state_(std::make_shared<State>(std::move(executor), std::move(mainQueue), order)) {}

HandOff::~HandOff() {
    state_->alive = false;
    state_->waiting.clear();
    state_->turnEnded.reset();
}

void HandOff::supersede() { ++state_->generation; }

bool HandOff::isAlive(const std::weak_ptr<State>& state) {
    auto held = state.lock();
    return held && held->alive;
}

void HandOff::launch(bool pinned, std::function<void(Delivery)> work) {
    const std::shared_ptr<State>& state = state_;
    auto post = [state, pinned, generation = state->generation](std::function<void(Delivery)> work) {
        auto ticket = std::make_shared<Ticket>();
        ticket->state = state;
        if (pinned) ticket->generation = generation;
        if (state->order == Order::serial) {
            ticket->inTurn = true;
            ++state->openInTurn;
        }
        Delivery delivery;
        delivery.ticket_ = std::move(ticket);
        state->executor->post([work = std::move(work), delivery = std::move(delivery)]() mutable {
            work(std::move(delivery));
        });
    };
    if (state->order == Order::parallel || state->inStep) {
        post(std::move(work));
        return;
    }
    // Outside a step a serial request is a turn of its own.
    inTurn([post, work = std::move(work)]() mutable { post(std::move(work)); });
}

QFuture<void> HandOff::inTurn(std::function<void()> step) {
    Q_ASSERT(state_->order == Order::serial);
    auto ended = std::make_shared<QPromise<void>>();
    ended->start();
    QFuture<void> future = ended->future();
    // A copy: a step may destroy this HandOff.
    const std::shared_ptr<State> state = state_;
    state->waiting.push_back({std::move(step), std::move(ended)});
    if (!state->turnRunning && !state->startingTurns) State::startTurns(state);
    return future;
}

void HandOff::Delivery::operator()(std::function<void(bool wanted)> land) && {
    std::shared_ptr<Ticket> ticket = std::move(ticket_);
    tessik::OwnerQueue& queue = *ticket->state->mainQueue;
    queue.post([ticket = std::move(ticket), land = std::move(land)] {
        const std::shared_ptr<State>& state = ticket->state;
        const bool wanted = state->alive && (!ticket->generation || *ticket->generation == state->generation);
        ticket->landed = true;
        land(wanted);
        if (ticket->inTurn) State::requestEnded(state);
    });
}

void HandOff::Sender::send(std::function<void()> job) const {
    state_->mainQueue->post([state = state_, job = std::move(job)] {
        if (state->alive) job();
    });
}

}  // namespace varneth
