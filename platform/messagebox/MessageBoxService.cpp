/*
 * Routes questions to the installed override or to a static, stateless adapter that forwards each
 * one to NativeMessageBox, whose boxes own themselves.
 */
#include "platform/messagebox/MessageBoxService.h"

#include "platform/messagebox/NativeMessageBox.h"

namespace
{
struct NativeService : MessageBoxService
{
    void show (const ExtendedMessageBoxOptions& options, MessageBoxAnswer answer) override
    {
        NativeMessageBox::show (options, std::move (answer));
    }
};
} // namespace

MessageBoxService& MessageBoxService::current()
{
    static NativeService native;
    return ScopedOverride::currentOr (native);
}
