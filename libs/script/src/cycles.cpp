// Cycle collection. Values are copied, never aliased, except through the cells closures capture,
// so every reference cycle runs through at least one cell (`let f = (); f = || f.call();`).
//
// A cell whose count drops but stays above zero may have just lost its last reference from
// outside a cycle; it is remembered as a suspect, and so are the cells of a function pointer whose
// count drops that way. `collect_suspects` (at the end of each run and
// when a scope goes) looks only at the suspects and what they reach, so its cost follows what was
// released, not how many cells are alive. Suspects that hold no container cannot be in a cycle
// and are dropped at once. As a backstop for cycles whose last outside reference was an array or
// a map, all cells are examined when their number has doubled since the last
// full collection, which keeps that cost in proportion to the cells created.
//
// Both use trial deletion: count, for every object reachable from the roots, the references
// that come from inside that subgraph; an object with more references than that is held from
// outside and keeps everything it reaches; the cells left over are garbage.

#include "internal.h"

#include <cstdlib>
#include <unordered_map>
#include <vector>

namespace qz::script {

using namespace detail;

namespace detail {

namespace {

// Plain memory throughout, so values destroyed late in a thread's life never touch a destroyed
// container.
thread_local CellObj* t_cells = nullptr;
thread_local size_t t_live = 0;
thread_local size_t t_full_at = 4096;
thread_local CellObj** t_suspects = nullptr;
thread_local size_t t_nsuspects = 0, t_cap = 0;
thread_local bool t_collecting = false;

constexpr size_t kMinFullCollection = 4096;

bool container(Kind k) { return k == Kind::Array || k == Kind::Map || k == Kind::FnPtr || k == Kind::Shared; }

// Calls f on every container that the object refers to directly.
template <class F> void children(HeapObj* o, Kind k, F&& f) {
    auto visit = [&](const Value& v) {
        if (HeapObj* h = v.heap_obj(); h && container(v.kind())) f(h, v.kind());
    };
    switch (k) {
        case Kind::Array: for (const Value& x : static_cast<ArrObj*>(o)->a) visit(x); break;
        case Kind::Map: for (const auto& [key, x] : static_cast<MapObj*>(o)->m) visit(x); break;
        case Kind::FnPtr: for (const Value& x : static_cast<FnObj*>(o)->f.curried()) visit(x); break;
        case Kind::Shared: visit(static_cast<CellObj*>(o)->v); break;
        default: break;
    }
}

void trial_delete(const std::vector<CellObj*>& roots) {
    if (roots.empty()) return;
    struct Info {
        int64_t count;
        Kind kind;
        bool held = false;
    };
    std::unordered_map<HeapObj*, Info> seen;
    std::vector<HeapObj*> stack;
    for (CellObj* r : roots)
        if (seen.try_emplace(r, Info{r->rc, Kind::Shared}).second) stack.push_back(r);
    while (!stack.empty()) {
        HeapObj* h = stack.back();
        stack.pop_back();
        children(h, seen.find(h)->second.kind, [&](HeapObj* x, Kind xk) {
            auto [it, fresh] = seen.try_emplace(x, Info{x->rc, xk});
            --it->second.count;
            if (fresh) stack.push_back(x);
        });
    }
    // whatever is referenced from outside the subgraph stays, with everything it reaches
    for (auto& [h, info] : seen) {
        if (info.count <= 0 || info.held) continue;
        info.held = true;
        stack.push_back(h);
        while (!stack.empty()) {
            HeapObj* o = stack.back();
            stack.pop_back();
            children(o, seen.find(o)->second.kind, [&](HeapObj* x, Kind) {
                Info& xi = seen.find(x)->second;
                if (!xi.held) {
                    xi.held = true;
                    stack.push_back(x);
                }
            });
        }
    }
    std::vector<CellObj*> garbage;
    for (auto& [h, info] : seen)
        if (!info.held && info.kind == Kind::Shared) garbage.push_back(static_cast<CellObj*>(h));
    if (garbage.empty()) return;
    for (CellObj* c : garbage) ++c->rc;  // keep them alive while their contents go
    std::vector<Value> contents;
    contents.reserve(garbage.size());
    for (CellObj* c : garbage) contents.push_back(std::move(c->v));
    contents.clear();
    for (CellObj* c : garbage)
        if (--c->rc == 0) delete c;
}

struct Busy {
    Busy() { t_collecting = true; }
    ~Busy() { t_collecting = false; }
};

}  // namespace

CellObj::CellObj() {
    next = t_cells;
    if (next) next->prev = this;
    t_cells = this;
    ++t_live;
}

CellObj::~CellObj() {
    if (prev) prev->next = next;
    else t_cells = next;
    if (next) next->prev = prev;
    if (suspect) t_suspects[suspect - 1] = nullptr;
    --t_live;
}

void collect_suspects() {
    if (t_nsuspects == 0 || t_collecting) return;
    Busy busy;
    std::vector<CellObj*> roots;
    for (size_t i = 0; i < t_nsuspects; ++i) {
        CellObj* c = t_suspects[i];
        if (!c) continue;
        c->suspect = 0;
        if (container(c->v.kind())) roots.push_back(c);
    }
    t_nsuspects = 0;
    trial_delete(roots);
}

void collect_cycles() {
    if (t_collecting) return;
    Busy busy;
    for (size_t i = 0; i < t_nsuspects; ++i)
        if (t_suspects[i]) t_suspects[i]->suspect = 0;
    t_nsuspects = 0;
    std::vector<CellObj*> roots;
    roots.reserve(t_live);
    for (CellObj* c = t_cells; c; c = c->next) roots.push_back(c);
    trial_delete(roots);
    t_full_at = std::max(kMinFullCollection, 2 * t_live);
}

void note_new_cells() {
    if (t_live > t_full_at) collect_cycles();
}

size_t live_cells() { return t_live; }

}  // namespace detail

void Value::suspect(HeapObj* p, Kind k) noexcept {
    if (k == Kind::FnPtr) {
        for (const Value& v : static_cast<FnObj*>(p)->f.curried())
            if (v.is_shared()) suspect(v.heap_obj(), Kind::Shared);
        return;
    }
    auto* c = static_cast<CellObj*>(p);
    if (c->suspect) return;
    if (t_nsuspects == t_cap) {
        size_t ncap = t_cap ? t_cap * 2 : 256;
        auto* grown = static_cast<CellObj**>(std::realloc(t_suspects, ncap * sizeof(CellObj*)));
        if (!grown) return;  // out of memory: the next full collection finds it
        t_suspects = grown;
        t_cap = ncap;
    }
    t_suspects[t_nsuspects++] = c;
    c->suspect = uint32_t(t_nsuspects);
}

}  // namespace qz::script
