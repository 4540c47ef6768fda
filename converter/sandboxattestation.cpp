#include "sandboxattestation.h"

#include <cerrno>
#include <sstream>

namespace driftane {

namespace {

// The map of the initial user namespace: every id maps to itself.
bool isInitialIdMap(const std::string &map)
{
    std::istringstream in(map);
    std::uint64_t inside = 0, outside = 0, count = 0;
    if (!(in >> inside >> outside >> count))
        return false;
    std::string rest;
    in >> rest;
    return inside == 0 && outside == 0 && count == 4294967295ull && rest.empty();
}

bool within(std::uint64_t soft, std::uint64_t hard, std::uint64_t max)
{
    // The hard value is the bound that holds: the process may raise its soft
    // value up to it.
    return soft >= 1 && hard >= 1 && soft <= max && hard <= max;
}

} // namespace

bool attestSandbox(SandboxInspector &inspector, std::string &message)
{
    const auto idMap = inspector.userIdMap();
    if (!idMap) {
        message = "Unable to inspect the converter AppContainer token";
        return false;
    }
    if (isInitialIdMap(*idMap)) {
        message = "Inherited-handle conversion requires an AppContainer token";
        return false;
    }
    const auto caps = inspector.capabilities();
    if (!caps) {
        message = "Unable to inspect AppContainer capabilities";
        return false;
    }
    if (caps->effective != 0 || caps->permitted != 0 || caps->inheritable != 0 || caps->bounding != 0
        || caps->ambient != 0 || inspector.probeNetwork() != SandboxInspector::Network::Denied
        || inspector.probeLocalSocket() != SandboxInspector::Network::Denied) {
        message = "FBX AppContainer must not have network or other capabilities";
        return false;
    }
    const auto confinement = inspector.confinement();
    if (!confinement || !confinement->noNewPrivileges || confinement->seccompMode != 2) {
        message = "Inherited-handle conversion requires the parent resource job";
        return false;
    }
    // In a session and process group of its own, a signal to "its group"
    // reaches nothing of the launcher's.
    const auto session = inspector.session();
    if (!session || session->process <= 0 || session->session != session->process
        || session->group != session->process) {
        message = "Converter must run in a session and process group of its own";
        return false;
    }
    const auto limits = inspector.limits();
    if (!limits || !within(limits->cpuSecondsSoft, limits->cpuSecondsHard, MaxCpuSeconds)
        || !within(limits->addressSpaceSoft, limits->addressSpaceHard, MaxMemoryBytes)
        || !within(limits->dataSoft, limits->dataHard, MaxMemoryBytes)
        || !within(limits->fileSizeSoft, limits->fileSizeHard, MaxOutputFileBytes)
        || !within(limits->processesSoft, limits->processesHard, MaxTasks)) {
        message = "Parent resource job does not enforce the required CPU, memory, and process limits";
        return false;
    }
    return proveForbiddenCallsDenied(inspector, message) && proveChildProcessDenied(inspector, message)
        && proveTempWriteDenied(inspector, message);
}

bool proveForbiddenCallsDenied(SandboxInspector &inspector, std::string &message)
{
    for (const ForbiddenCallCheck &check : ForbiddenCallChecks) {
        if (inspector.tryForbiddenCall(check.call) == 0) {
            message = std::string("Sandbox unexpectedly allowed ") + check.what;
            return false;
        }
    }
    return true;
}

bool proveChildProcessDenied(SandboxInspector &inspector, std::string &message)
{
    if (!inspector.pathExists(ChildProcessProbe)) {
        message = "The system child-process probe is unavailable";
        return false;
    }
    const int error = inspector.tryStartChild(ChildProcessProbe);
    if (error == 0) {
        message = "Parent resource job unexpectedly allowed a child process";
        return false;
    }
    // Refusals by the system-call filter or by a process quota.
    if (error == EPERM || error == EACCES || error == EAGAIN)
        return true;
    message = "Unable to prove child-process denial; Windows error " + std::to_string(static_cast<unsigned>(error));
    return false;
}

bool proveTempWriteDenied(SandboxInspector &inspector, std::string &message)
{
    const auto temp = inspector.environment("TEMP");
    if (!temp || temp->empty() || temp->size() > 32767) {
        message = "Unable to resolve the sandbox TEMP directory";
        return false;
    }
    // The system-call filter refuses every create by its flags alone, so
    // the folder's existence is checked on its own.
    if (!inspector.pathExists(*temp)) {
        message = "Unable to prove sandbox TEMP write denial; Windows error " + std::to_string(unsigned(ENOENT));
        return false;
    }
    unsigned char random[16];
    if (!inspector.randomBytes(random, sizeof random)) {
        message = "Unable to create the sandbox write-denial probe name";
        return false;
    }
    static const char hex[] = "0123456789abcdef";
    std::string name = "CreatorWriteProbe-";
    for (const unsigned char byte : random) {
        name += hex[byte >> 4];
        name += hex[byte & 0xF];
    }
    name += ".tmp";
    std::string path = *temp;
    if (path.back() != '/')
        path += '/';
    path += name;

    const int error = inspector.tryCreateFile(path);
    if (error == 0) {
        message = "Sandbox TEMP unexpectedly allowed file creation";
        return false;
    }
    // Only a refusal proves the denial (by the file's rights, the system-call
    // filter or a read-only file system); a missing folder does not.
    if (error == EACCES || error == EPERM || error == EROFS)
        return true;
    message = "Unable to prove sandbox TEMP write denial; Windows error " + std::to_string(static_cast<unsigned>(error));
    return false;
}

} // namespace driftane
