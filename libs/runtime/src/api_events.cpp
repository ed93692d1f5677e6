// Event handler functions: they only queue `HandlerRequest`s and removals; the runtime installs them when
// the script or callback returns.

#include "api_p.h"

namespace qz::runtime::api {

void register_events(const Api& api) {
    auto W = api.world;
    auto St = api.state;
    const Param O = api.O(), F = Param::FnPtr;

    // Stage forms: the handler belongs to the current object.
    for (const char* event : {"enter_frame", "mouse_down", "mouse_up", "key_down", "key_up"}) {
        std::string key = std::string_view(event) == "enter_frame" ? std::string(event) : fmt::format("stage:{}", event);
        api.fn(fmt::format("on_{}", event), {F}, [W, St, key](Args a) -> Ret {
            St->queue(HandlerRequest{key, W->current_object(), a[0]->as_fn_ptr()});
            return Value();
        });
    }
    // Object forms: the handler belongs to the given object, which is not looked up.
    for (const char* event : {"enter_frame", "click", "mouse_down", "mouse_up", "release", "mouse_over", "mouse_out",
                              "change", "submit"}) {
        std::string key = event;
        api.fn(fmt::format("on_{}", event), {O, F}, [St, key](Args a) -> Ret {
            St->queue(HandlerRequest{key, id_of(a, 0), a[1]->as_fn_ptr()});
            return Value();
        });
    }
    api.fn("off", {O, Param::String}, [St](Args a) -> Ret {
        St->queue(RemovalRequest{id_of(a, 0), "__off:" + text(a, 1)});
        return Value();
    });
}

}  // namespace qz::runtime::api
