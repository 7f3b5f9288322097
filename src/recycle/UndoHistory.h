#pragma once

#include <deque>
#include <utility>

// The changes of this session that a window can take back, latest last. Holds the last kLimit:
// a session of many large saves must not keep every one of them in memory.
template <typename Change> class UndoHistory {
public:
    static constexpr int kLimit = 100;

    void push(Change change) {
        m_changes.push_back(std::move(change));
        if (int(m_changes.size()) > kLimit)
            m_changes.pop_front();
    }
    bool isEmpty() const { return m_changes.empty(); }
    int size() const { return int(m_changes.size()); }
    // Only when not empty.
    const Change& latest() const { return m_changes.back(); }
    void dropLatest() {
        if (!m_changes.empty())
            m_changes.pop_back();
    }
    // Only when not empty: the latest change, out of the history.
    Change takeLatest() {
        Change change = std::move(m_changes.back());
        m_changes.pop_back();
        return change;
    }

private:
    std::deque<Change> m_changes;
};

// An overload set for std::visit over the kinds of change a history holds.
template <class... Ts> struct Visitor : Ts... { using Ts::operator()...; };
template <class... Ts> Visitor(Ts...) -> Visitor<Ts...>;
