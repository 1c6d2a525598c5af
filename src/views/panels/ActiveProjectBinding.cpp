/*
 * Reads the store's active project in place and replaces it as a whole value, looking it up on
 * each call instead of keeping a pointer.
 */
#include "views/panels/ActiveProjectBinding.h"

#include "stores/ProjectStore.h"

ActiveProjectBinding::ActiveProjectBinding(ProjectStore& store)
    : store_(store)
{
}

const PaintProject* ActiveProjectBinding::project() const
{
    const std::optional<int> index = store_.activeIndex();
    return index ? &store_.openProjects()[size_t(*index)] : nullptr;
}

bool ActiveProjectBinding::update(const std::function<void(PaintProject&)>& change)
{
    const std::optional<QUuid> id = store_.activeProjectID();
    if (!id || !store_.activeIndex())
        return false;
    store_.announceProjectChange(*id);
    // Announcing may have let the canvas write its work: look the project up again.
    const std::optional<int> index = store_.activeIndex();
    if (!index || store_.openProjects()[size_t(*index)].id != *id)
        return false;
    // The change works on a copy, so the stored project stays untouched until setOpenProject, even
    // if `change` throws.
    PaintProject copy = store_.openProjects()[size_t(*index)];
    change(copy);
    store_.setOpenProject(*index, std::move(copy));
    return true;
}
