// Entries kept per descriptor number, in room that grows to the highest
// number stored (doubling), so a process holds room for the descriptors it
// uses rather than for the largest it could: room for a million numbers is
// memory the leak check of every sanitizer run walks at exit. A number beyond
// the room reads as a zeroed entry, as a number never used.
//
// A growth moves the entries: a pointer from find or room_for is good only
// until the next room_for of a number beyond the room. The room is never
// given back: a close late in the exit may still look a number up.
#pragma once

#include <cstdlib>
#include <cstring>
#include <type_traits>

template <class E>
class fd_table {
    static_assert(std::is_trivially_copyable_v<E> && std::is_trivially_destructible_v<E>);

public:
    static constexpr int FIRST_ROOM = 1024;

    int size() const { return n_; }

    // fd's entry; null beyond the room.
    E* find(int fd) const { return static_cast<unsigned>(fd) < static_cast<unsigned>(n_) ? p_ + fd : nullptr; }

    // fd's entry, the room grown to hold it; null for a number below 0 or
    // from limit on, or when no memory is left.
    E* room_for(int fd, int limit) {
        if (E* e = find(fd)) return e;
        if (fd < 0 || fd >= limit || !grow(fd + 1, limit)) return nullptr;
        return p_ + fd;
    }

    // Room for need entries at least (at most limit); false when no memory is left.
    bool grow(int need, int limit) {
        if (need <= n_) return true;
        long long n = n_ ? n_ : FIRST_ROOM;
        while (n < need) n *= 2;
        if (n > limit) n = limit;
        if (n < need) return false;
        void* p = std::realloc(p_, static_cast<size_t>(n) * sizeof(E));
        if (!p) return false;
        p_ = static_cast<E*>(p);
        std::memset(static_cast<void*>(p_ + n_), 0, static_cast<size_t>(n - n_) * sizeof(E));
        n_ = static_cast<int>(n);
        return true;
    }

    E& operator[](int fd) const { return p_[fd]; } // fd below size()
    E* data() const { return p_; }

private:
    E* p_ = nullptr;
    int n_ = 0;
};
