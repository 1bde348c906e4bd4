// Stand-in qvWorld: the body of rokCustomClass::CreateCustomDynamicEvent, which forwards the
// event to the class's own CreateCustomDynamic through its slot.
#include "qvWorld.h"

#include "qvStandin.h"

rokLong rokCustomClass::CreateCustomDynamicEvent(float* const instance) {
    if (qvRecording()) {
        qvCall call;
        qvClearCall(call);
        call.kind = QV_CALL_DYNAMIC_EVENT;
        call.address = instance;
        qvRecord_Add(&call);
    }
    return CreateCustomDynamic(instance);
}
