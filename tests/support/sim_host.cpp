/*
 * Plays a Linux host for device code: it builds /dev, /sys and /etc/mtab below a fixture folder
 * and replaces the system calls, clocks and user identity that the code reaches through its seam
 * and service tables. Added drives get nodes and sysfs entries; opening a node yields a simulated
 * descriptor, and ioctls on it go first to an attached controller, then to the drive. SCSI and
 * NVMe requests are translated from the kernel's structures into exchanges and back, with failures
 * as -1 and errno. Time is simulated too, moved on by commands and sleeps. One host can be active
 * at a time.
 */
#include "sim_host.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/nvme_ioctl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace sim
{
namespace
{
// The seam and service tables hold plain function pointers, which carry no object, so the
// functions below find their host here. They use it without a null check and may therefore run
// only while a SimHost exists.
SimHost* activeHost = nullptr;

int seam_Open(const char* path, int flags)
{
    return activeHost->open_Node(path, flags);
}

int seam_Close(int fileDescriptor)
{
    return activeHost->close_Node(fileDescriptor);
}

int seam_Ioctl(int fileDescriptor, unsigned long request, void* argument)
{
    return activeHost->ioctl_Node(fileDescriptor, request, argument);
}

int seam_Fcntl(int fileDescriptor, int command, int argument)
{
    return activeHost->fcntl_Node(fileDescriptor, command, argument);
}

int seam_Unmount(const char* target, int flags)
{
    return activeHost->unmount(target, flags);
}

uint64_t host_Clock()
{
    return activeHost->nowNs;
}

time_t host_Wall_Clock()
{
    return activeHost->wallClock;
}

// Derived from wallClock, not from nowNs, so simulated sleeps and commands do not move it.
uint64_t host_Real_Time()
{
    return static_cast<uint64_t>(activeHost->wallClock) * UINT64_C(1000000000);
}

void host_Sleep(uint64_t nanoseconds)
{
    activeHost->sleep(nanoseconds);
}

uid_t root_Uid()
{
    return 0;
}

// The form of PCI identity files: value 3 with 2 digits gives "0x03" and a newline.
std::string hex_Line(uint32_t value, int digits)
{
    char text[32];
    snprintf(text, sizeof(text), "0x%0*x\n", digits, value);
    return text;
}

// USB identity files have four digits without the 0x prefix.
std::string usb_Hex_Line(uint32_t value)
{
    char text[32];
    snprintf(text, sizeof(text), "%04x\n", value);
    return text;
}
} // namespace

std::unique_ptr<tDevice> new_Device_Record(uint32_t verbosity, uint64_t deviceFlags)
{
    auto device = std::make_unique<tDevice>();
    (void)set_Version_Block(&device->versionBlock);
    device->verbosityLevel = verbosity;
    device->deviceFlags = deviceFlags;
    // Zero is a valid descriptor, so -1 marks the record as not open.
    device->os_info.fileDescriptor = -1;
    return device;
}

// Letters count without a zero digit, hence the value - 1 in both steps: index 0 gives sda, 25
// gives sdz, and 26 (value 27) yields "a", leaves 1, and yields "a" again for sdaa.
std::string block_Node_Name(unsigned index)
{
    std::string suffix;
    unsigned value = index + 1;
    while (value > 0)
    {
        const unsigned digit = (value - 1) % 26;
        suffix.insert(suffix.begin(), static_cast<char>('a' + digit));
        value = (value - 1) / 26;
    }
    return "sd" + suffix;
}

SimHost::SimHost(std::string folder) : rootFolder(std::move(folder))
{
    // Thrown before anything is changed, so the host already active keeps its tables and root
    // prefix.
    if (activeHost != nullptr)
    {
        throw std::logic_error("one SimHost at a time");
    }
    std::error_code ignored;
    for (const char* sub : {"dev", "sys/class/block", "sys/class/scsi_generic", "sys/devices", "sys/bus", "etc",
                            "proc"})
    {
        fs::create_directories(fs::path(rootFolder) / sub, ignored);
    }
    write_File("/etc/mtab", "");
    previousRoot = host_Root_Prefix();
    set_Host_Root_Prefix(rootFolder);

    seam = real_Os_Device_Seam();   // directory scans read the fixture tree
    seam.openNode = seam_Open;
    seam.closeNode = seam_Close;
    seam.ioctlNode = seam_Ioctl;
    seam.fcntlNode = seam_Fcntl;
    seam.unmountPath = seam_Unmount;
    services = real_Host_Services();
    services.monotonicNanoseconds = host_Clock;
    services.sleepNanoseconds = host_Sleep;
    services.wallClock = host_Wall_Clock;
    services.realTimeNanoseconds = host_Real_Time;
    // A test run without root rights still has to look like root, started through sudo by the real
    // user: both user ids become 0 and SUDO_UID gives the real id.
    if (geteuid() != 0)
    {
        simulatedRoot = true;
        sudoUid = std::to_string(getuid());
        services.getUid = root_Uid;
        services.getEuid = root_Uid;
        services.getEnv = simulated_Env;
    }
    // Set before the tables are installed, because their functions go through this pointer as soon
    // as they are called.
    activeHost = this;
    set_Os_Device_Seam(&seam);
    set_Host_Services(&services);
}

SimHost::~SimHost()
{
    // The tables are taken out before activeHost is cleared, so no installed function is left with
    // a null host.
    set_Os_Device_Seam(nullptr);
    set_Host_Services(nullptr);
    set_Host_Root_Prefix(previousRoot);
    activeHost = nullptr;
}

// Undoes the constructor's root identity for tests that need the real user. The simulated clocks,
// sleep and node calls stay in place.
void SimHost::use_Real_Privileges()
{
    const tHostServices& real = real_Host_Services();
    services.getUid = real.getUid;
    services.getEuid = real.getEuid;
    services.getEnv = real.getEnv;
    simulatedRoot = false;
}

// Answers SUDO_UID itself and passes other names on to the real environment. The returned pointer
// belongs to sudoUid and ends with that string or its next change.
const char* SimHost::simulated_Env(const char* name)
{
    if (name != nullptr && std::strcmp(name, "SUDO_UID") == 0)
    {
        return activeHost->sudoUid.c_str();
    }
    return real_Host_Services().getEnv(name);
}

void SimHost::write_File(const std::string& path, const std::string& contents) const
{
    // Joined as text on purpose: paths here begin with a slash, and the path operator / would drop
    // the fixture root in front of an absolute path and reach the real system.
    const fs::path full = fs::path(rootFolder + path);
    std::error_code ignored;
    fs::create_directories(full.parent_path(), ignored);
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out << contents;
}

void SimHost::make_Link(const std::string& path, const std::string& target) const
{
    const fs::path full = fs::path(rootFolder + path);
    std::error_code ignored;
    fs::create_directories(full.parent_path(), ignored);
    // create_symlink fails on an existing name, so an older entry goes first.
    fs::remove(full, ignored);
    fs::create_symlink(target, full, ignored);
}

// Takes away files or whole folders, but not the entries in nodes: a drive whose /dev file is
// removed vanishes from directory scans and can still be opened.
void SimHost::remove_Path(const std::string& path) const
{
    std::error_code ignored;
    fs::remove_all(fs::path(rootFolder + path), ignored);
}

SimDrive& SimHost::add_Drive(SimDriveSpec spec)
{
    // Each drive has its own allocation, so the returned reference and the pointers kept in nodes
    // stay valid when the vector grows.
    simDrives.push_back(std::make_unique<SimDrive>(std::move(spec)));
    SimDrive& drive = *simDrives.back();
    drive.clockNs = &nowNs;
    if (drive.is_Nvme())
    {
        place_Nvme_Drive(drive, nvmeControllers++);
    }
    else
    {
        place_Scsi_Drive(drive, scsiHosts++);
    }
    return drive;
}

// The sysfs shape of a SCSI device: the device folder under its adapter, the
// generic and block class links, the adapter's identity files and driver.
void SimHost::place_Scsi_Drive(SimDrive& drive, size_t index)
{
    SimDriveSpec& spec = drive.spec;
    // Names given in the spec are kept, and the counters move on only for names made here.
    if (spec.genericNode.empty())
    {
        spec.genericNode = "sg" + std::to_string(genericNodes++);
    }
    if (spec.blockNode.empty())
    {
        spec.blockNode = block_Node_Name(blockNodes++);
    }
    spec.scsiHost = static_cast<uint8_t>(index);
    const std::string host = std::to_string(index);
    const std::string address = host + ":" + std::to_string(spec.scsiChannel) + ":" +
                                std::to_string(spec.scsiTarget) + ":" + std::to_string(spec.scsiLun);
    const std::string target = "target" + host + ":" + std::to_string(spec.scsiChannel) + ":" +
                               std::to_string(spec.scsiTarget);
    std::string adapterFolder;      // identity files and driver link
    std::string devicesPath;        // below /sys/devices
    const AdapterSpec& adapter = spec.adapter;
    char function[32];
    switch (spec.kind)
    {
    case DriveKind::SataBehindSat:
        if (spec.onScsiHostAdapter)
        {
            snprintf(function, sizeof(function), "0000:%02zx:00.0", index + 2);
            adapterFolder = std::string("pci0000:00/0000:00:03.0/") + function;
            devicesPath = adapterFolder + "/host" + host + "/port-" + host + ":0/end_device-" + host + ":0/" +
                          target + "/" + address;
            break;
        }
        // Drives on the onboard controller share this one PCI folder and differ by their ata and
        // host folders below it.
        adapterFolder = "pci0000:00/0000:00:1f.2";
        devicesPath = adapterFolder + "/ata" + std::to_string(index + 1) + "/host" + host + "/" + target + "/" + address;
        break;
    case DriveKind::UsbSat:
    case DriveKind::UsbScsi:
    case DriveKind::UsbNvme:
        // The first drive becomes device "1-1" with interface "1-1:1.0" below it. The adapter
        // folder is the device, since that is where the USB identity files lie.
        snprintf(function, sizeof(function), "%zu-1", index + 1);
        adapterFolder = std::string("pci0000:00/0000:00:14.0/usb") + std::to_string(index + 1) + "/" + function;
        devicesPath = adapterFolder + "/" + function + ":1.0/host" + host + "/" + target + "/" + address;
        break;
    default:
        snprintf(function, sizeof(function), "0000:%02zx:00.0", index + 2);
        adapterFolder = std::string("pci0000:00/0000:00:03.0/") + function;
        devicesPath = adapterFolder + "/host" + host + "/port-" + host + ":0/end_device-" + host + ":0/" + target +
                      "/" + address;
        break;
    }
    const std::string deviceFolder = "/sys/devices/" + devicesPath;
    write_File(deviceFolder + "/type", std::to_string(spec.scsiDeviceType) + "\n");
    std::string inquiry(spec.inquiry.begin(), spec.inquiry.end());
    write_File(deviceFolder + "/inquiry", inquiry);
    write_File(deviceFolder + "/scsi_generic/" + spec.genericNode + "/dev", "21:" + std::to_string(index) + "\n");
    // The link is resolved from the node's own folder: three steps up lead to the parent of the
    // device folder, and the address leads back into it.
    make_Link(deviceFolder + "/scsi_generic/" + spec.genericNode + "/device", "../../../" + address);
    // Each disk takes 16 minor numbers, so the second one gets 8:16.
    write_File(deviceFolder + "/block/" + spec.blockNode + "/dev", "8:" + std::to_string(index * 16) + "\n");
    make_Link(deviceFolder + "/block/" + spec.blockNode + "/device", "../../../" + address);
    make_Link("/sys/class/scsi_generic/" + spec.genericNode,
              "../../devices/" + devicesPath + "/scsi_generic/" + spec.genericNode);
    make_Link("/sys/class/block/" + spec.blockNode, "../../devices/" + devicesPath + "/block/" + spec.blockNode);

    // The adapter: PCI identity files, or USB device identity; the driver link and module version.
    const size_t depth = static_cast<size_t>(std::count(adapterFolder.begin(), adapterFolder.end(), '/')) + 2;
    // One step up for each component of adapterFolder plus one for "devices" ends at /sys. For
    // "pci0000:00/0000:00:1f.2" that is one slash + 2, so three steps.
    std::string up;
    for (size_t step = 0; step < depth; ++step)
    {
        up += "../";
    }
    const std::string adapterPath = "/sys/devices/" + adapterFolder;
    std::string busFolder;
    if (drive.is_Usb())
    {
        write_File(adapterPath + "/idVendor", usb_Hex_Line(adapter.vendorId));
        write_File(adapterPath + "/idProduct", usb_Hex_Line(adapter.productId));
        write_File(adapterPath + "/bcdDevice", usb_Hex_Line(adapter.revision));
        busFolder = "bus/usb/drivers/" + adapter.driver;
    }
    else
    {
        write_File(adapterPath + "/vendor", hex_Line(adapter.vendorId, 4));
        write_File(adapterPath + "/device", hex_Line(adapter.productId, 4));
        write_File(adapterPath + "/revision", hex_Line(adapter.revision, 2));
        busFolder = "bus/pci/drivers/" + adapter.driver;
    }
    // The driver is named by the last part of this link. Its folder is created here only when a
    // module version is written, so the link may point to nothing.
    make_Link(adapterPath + "/driver", up + busFolder);
    if (!adapter.driverVersion.empty())
    {
        write_File("/sys/" + busFolder + "/module/version", adapter.driverVersion + "\n");
    }
    // Empty files are enough: they make the names appear in directory scans, while opening goes
    // through the nodes map and never reads them.
    write_File("/dev/" + spec.genericNode, "");
    write_File("/dev/" + spec.blockNode, "");
    nodes["/dev/" + spec.genericNode] = &drive;
    nodes["/dev/" + spec.blockNode] = &drive;
}

void SimHost::place_Nvme_Drive(SimDrive& drive, size_t index)
{
    SimDriveSpec& spec = drive.spec;
    const std::string controller = "nvme" + std::to_string(index);
    if (spec.blockNode.empty())
    {
        spec.blockNode = controller + "n" + std::to_string(spec.namespaceId);
    }
    char function[32];
    snprintf(function, sizeof(function), "0000:00:%02zx.0", index + 5);
    const std::string devicesPath = std::string("pci0000:00/") + function + "/nvme/" + controller + "/" + spec.blockNode;
    write_File("/sys/devices/" + devicesPath + "/dev", "259:" + std::to_string(index) + "\n");
    make_Link("/sys/class/block/" + spec.blockNode, "../../devices/" + devicesPath);
    write_File("/dev/" + spec.blockNode, "");
    write_File("/dev/" + controller, "");
    // Namespace and controller node lead to the same drive; open_Node tells them apart by name and
    // ioctl_Node limits what each accepts.
    nodes["/dev/" + spec.blockNode] = &drive;
    nodes["/dev/" + controller] = &drive;
}

void SimHost::add_Mount(const std::string& device, const std::string& mountPoint)
{
    mounts.emplace_back(device, mountPoint);
    rewrite_Mtab();
}

void SimHost::rewrite_Mtab() const
{
    std::string table;
    for (const auto& [device, mountPoint] : mounts)
    {
        table += device + " " + mountPoint + " ext4 rw,relatime 0 0\n";
    }
    write_File("/etc/mtab", table);
}

// The denial is checked before the node is looked up, so it also works for nodes without a drive.
void SimHost::deny_Open(const std::string& node, int error)
{
    deniedNodes[node] = error;
}

// The controller is not owned and must live as long as ioctls can reach the node. It may share a
// node with a drive, in which case the drive gets the requests it leaves unanswered.
void SimHost::attach_Controller(const std::string& node, SimIoctlAnswerer* controller)
{
    controllers[node] = controller;
    if (drive_For_Node(node) == nullptr)
    {
        write_File(node, "");
    }
}

SimDrive* SimHost::drive_For_Node(const std::string& node)
{
    const auto found = nodes.find(node);
    return found == nodes.end() ? nullptr : found->second;
}

// Returns at once. nowNs also grows with commands, while sleptNs and sleeps record only the
// waiting.
void SimHost::sleep(uint64_t nanoseconds)
{
    nowNs += nanoseconds;
    sleptNs += nanoseconds;
    sleeps.push_back(nanoseconds);
}

// Every attempt is recorded, including those that fail. A denied node comes first, then an unknown
// one (ENOENT), then an open fault of the drive; no descriptor is used up by a failure.
int SimHost::open_Node(const char* path, int flags)
{
    const std::string node = path != nullptr ? path : "";
    openedNodes.push_back(node);
    if (const auto denied = deniedNodes.find(node); denied != deniedNodes.end())
    {
        errno = denied->second;
        return -1;
    }
    SimDrive* drive = drive_For_Node(node);
    if (drive == nullptr && controllers.count(node) == 0)
    {
        errno = ENOENT;
        return -1;
    }
    if (const FaultRule* fault = drive != nullptr ? drive->take_Fault(Protocol::Open, -1, -1) : nullptr;
        fault != nullptr && fault->action == FaultRule::Action::IoctlError)
    {
        errno = fault->error;
        return -1;
    }
    // After the "/dev/nvme" prefix a further 'n' starts the namespace part: "/dev/nvme0n1" has one
    // and is a block node, "/dev/nvme0" has none and is the controller.
    const bool controller =
        drive != nullptr && drive->is_Nvme() && node.find('n', strlen("/dev/nvme")) == std::string::npos;
    // Numbers are not used again after a close, so a stale descriptor gets EBADF instead of
    // reaching another node.
    const int descriptor = nextDescriptor++;
    descriptors[descriptor] = tOpenNode{drive, node, controller, flags};
    return descriptor;
}

int SimHost::close_Node(int fileDescriptor)
{
    if (descriptors.erase(fileDescriptor) == 0)
    {
        errno = EBADF;
        return -1;
    }
    return 0;
}

int SimHost::fcntl_Node(int fileDescriptor, int command, int argument)
{
    const auto found = descriptors.find(fileDescriptor);
    if (found == descriptors.end())
    {
        errno = EBADF;
        return -1;
    }
    if (command == F_GETFL)
    {
        return found->second.flags;
    }
    // The argument replaces all stored flags, and a later F_GETFL returns exactly this value.
    if (command == F_SETFL)
    {
        found->second.flags = argument;
        return 0;
    }
    errno = EINVAL;
    return -1;
}

// The attempt and its flags are recorded even when it fails. A configured error leaves the mount
// in the list and in /etc/mtab.
int SimHost::unmount(const char* target, int flags)
{
    const std::string mountPoint = target != nullptr ? target : "";
    unmounted.push_back(mountPoint);
    unmountFlags.push_back(flags);
    if (const auto failure = unmountErrors.find(mountPoint); failure != unmountErrors.end())
    {
        errno = failure->second;
        return -1;
    }
    // As the kernel's table does, the mount table no longer lists it.
    std::erase_if(mounts, [&](const auto& mount) { return mount.second == mountPoint; });
    rewrite_Mtab();
    return 0;
}

int SimHost::ioctl_Node(int fileDescriptor, unsigned long request, void* argument)
{
    const auto found = descriptors.find(fileDescriptor);
    if (found == descriptors.end())
    {
        errno = EBADF;
        return -1;
    }
    tOpenNode& open = found->second;
    // A controller that returns false has not taken the request, which then goes on to the drive
    // if the node has one.
    if (const auto attached = controllers.find(open.node); attached != controllers.end())
    {
        int result = 0;
        if (attached->second->answer_Ioctl(request, argument, &result))
        {
            nowNs += commandTimeNs;
            return result;
        }
    }
    if (open.drive == nullptr)
    {
        errno = ENOTTY;
        return -1;
    }
    SimDrive& drive = *open.drive;
    const bool nvme = drive.is_Nvme();

    // Zero means no fault, which lets callers test and keep the error in one condition. The opcode
    // tells the queries apart: 0 for the SCSI address, 1 for the sg version, 2 for the namespace
    // id.
    const auto query_Fault = [&drive](int opcode) -> int {
        const FaultRule* fault = drive.take_Fault(Protocol::DriverQuery, opcode, -1);
        return fault != nullptr && fault->action == FaultRule::Action::IoctlError ? fault->error : 0;
    };

    switch (request)
    {
    case SG_GET_SCSI_ID:
    {
        if (nvme)
        {
            errno = ENOTTY;
            return -1;
        }
        if (const int error = query_Fault(0))
        {
            errno = error;
            return -1;
        }
        auto* id = static_cast<sg_scsi_id*>(argument);
        *id = sg_scsi_id{};
        id->host_no = drive.spec.scsiHost;
        id->channel = drive.spec.scsiChannel;
        id->scsi_id = drive.spec.scsiTarget;
        id->lun = drive.spec.scsiLun;
        id->scsi_type = drive.spec.scsiDeviceType;
        return 0;
    }
    case SG_GET_VERSION_NUM:
        // A negative sgVersion makes the node answer as one without the sg interface.
        if (nvme || sgVersion < 0)
        {
            errno = ENOTTY;
            return -1;
        }
        if (const int error = query_Fault(1))
        {
            errno = error;
            return -1;
        }
        *static_cast<int*>(argument) = sgVersion;
        return 0;
    case SG_IO:
        if (nvme)
        {
            errno = ENOTTY;
            return -1;
        }
        return sg_Io(open, argument);
    case SG_SCSI_RESET:
    {
        if (nvme)
        {
            errno = ENOTTY;
            return -1;
        }
        const int value = *static_cast<int*>(argument);
        // Noted before the fault check, so a reset that fails is still seen as requested.
        resetRequests.push_back(value);
        const FaultRule* fault = drive.take_Fault(Protocol::Reset, value, -1);
        if (fault != nullptr && fault->action == FaultRule::Action::IoctlError)
        {
            errno = fault->error;
            return -1;
        }
        return 0;
    }
    case BLKRRPART:
    {
        const FaultRule* fault = drive.take_Fault(Protocol::PartitionReread, -1, -1);
        if (fault != nullptr && fault->action == FaultRule::Action::IoctlError)
        {
            errno = fault->error;
            return -1;
        }
        ++partitionRereads;
        return 0;
    }
    case NVME_IOCTL_ID:
        if (!nvme || open.controller)
        {
            errno = ENOTTY;
            return -1;
        }
        if (const int error = query_Fault(2))
        {
            errno = error;
            return -1;
        }
        return static_cast<int>(drive.spec.namespaceId);
    case NVME_IOCTL_RESET:
    case NVME_IOCTL_SUBSYS_RESET:
    {
        if (!nvme || !open.controller)
        {
            errno = ENOTTY;
            return -1;
        }
        // Negative values keep NVMe resets apart in the shared list: -1 for the controller, -2 for
        // the subsystem. The fault lookup below uses -1 for both.
        resetRequests.push_back(request == NVME_IOCTL_RESET ? -1 : -2);
        const FaultRule* fault = drive.take_Fault(Protocol::Reset, -1, -1);
        if (fault != nullptr && fault->action == FaultRule::Action::IoctlError)
        {
            errno = fault->error;
            return -1;
        }
        return 0;
    }
    case NVME_IOCTL_ADMIN_CMD:
    case NVME_IOCTL_IO_CMD:
    case NVME_IOCTL_SUBMIT_IO:
        if (!nvme)
        {
            errno = ENOTTY;
            return -1;
        }
        return nvme_Command(open, request, argument);
    default:
        errno = ENOTTY;
        return -1;
    }
}

int SimHost::sg_Io(tOpenNode& open, void* argument)
{
    auto* io = static_cast<sg_io_hdr_t*>(argument);
    if (io->interface_id != 'S')
    {
        errno = ENOSYS;
        return -1;
    }
    if (io->cmdp == nullptr || io->cmd_len == 0)
    {
        errno = EINVAL;
        return -1;
    }
    ScsiExchange exchange;
    // The exchange points into the caller's command and data buffers without copying, so whatever
    // the drive stores through it lands directly in the caller's memory.
    exchange.cdb = std::span<const uint8_t>(io->cmdp, io->cmd_len);
    exchange.sgDirection = io->dxfer_direction;
    exchange.data = static_cast<uint8_t*>(io->dxferp);
    exchange.dataLength = io->dxfer_len;
    exchange.timeoutMs = io->timeout;
    open.drive->execute_Scsi(exchange);
    // The request itself failed, so the output fields of the header stay as they were and no time
    // passes.
    if (exchange.ioctlError != 0)
    {
        errno = exchange.ioctlError;
        return -1;
    }
    // A timeout costs the full limit plus one second: 15000 ms moves the clock by 16 seconds
    // without any real waiting.
    const uint64_t took = exchange.timedOut ? static_cast<uint64_t>(io->timeout) * 1000000 + UINT64_C(1000000000)
                                            : commandTimeNs;
    nowNs += took;

    io->status = exchange.status;
    io->masked_status = static_cast<unsigned char>(exchange.status >> 1);
    io->host_status = exchange.hostStatus;
    io->driver_status = exchange.driverStatus;
    io->sb_len_wr = 0;
    if (!exchange.sense.empty() && io->sbp != nullptr && io->mx_sb_len != 0)
    {
        const size_t length = std::min<size_t>(exchange.sense.size(), io->mx_sb_len);
        memcpy(io->sbp, exchange.sense.data(), length);
        io->sb_len_wr = static_cast<unsigned char>(length);
        io->driver_status |= 0x08;   // sense data available
    }
    // The bytes not moved: 500 of 512 leave 12. The cap keeps a larger transferred count from
    // wrapping the unsigned difference and gives 0 instead.
    io->resid = static_cast<int>(exchange.dataLength - std::min(exchange.transferred, exchange.dataLength));
    io->duration = static_cast<unsigned int>(took / 1000000);
    // Comes after the sense data is copied, because the driver status bit set there must raise the
    // check flag too.
    io->info = (io->status != 0 || io->host_status != 0 || io->driver_status != 0) ? SG_INFO_CHECK : 0;
    return 0;
}

int SimHost::nvme_Command(tOpenNode& open, unsigned long request, void* argument)
{
    SimDrive& drive = *open.drive;
    NvmeExchange exchange;
    uint32_t* result = nullptr;
    // Used for NVME_IOCTL_SUBMIT_IO, whose structure has no timeout field; passthrough commands
    // replace it with their own.
    uint32_t timeoutMs = 15000;
    if (request == NVME_IOCTL_SUBMIT_IO)
    {
        auto* io = static_cast<nvme_user_io*>(argument);
        exchange.admin = false;
        exchange.opcode = io->opcode;
        exchange.nsid = drive.spec.namespaceId;
        exchange.cdw[10] = static_cast<uint32_t>(io->slba);
        exchange.cdw[11] = static_cast<uint32_t>(io->slba >> 32);
        exchange.cdw[12] = static_cast<uint32_t>(io->control) << 16 | io->nblocks;
        exchange.cdw[13] = io->dsmgmt;
        exchange.cdw[14] = io->reftag;
        exchange.cdw[15] = static_cast<uint32_t>(io->appmask) << 16 | io->apptag;
        exchange.data = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(io->addr));
        // nblocks counts from zero: 7 means 8 blocks, or 4096 bytes with 512-byte blocks. Metadata
        // is not part of this length.
        exchange.dataLength = (static_cast<uint32_t>(io->nblocks) + 1) * drive.spec.logicalBlockSize;
    }
    else
    {
        // nvme_admin_cmd and nvme_passthru_cmd share their layout.
        auto* cmd = static_cast<nvme_passthru_cmd*>(argument);
        exchange.admin = request == NVME_IOCTL_ADMIN_CMD;
        exchange.opcode = cmd->opcode;
        exchange.nsid = cmd->nsid;
        exchange.cdw[2] = cmd->cdw2;
        exchange.cdw[3] = cmd->cdw3;
        exchange.cdw[10] = cmd->cdw10;
        exchange.cdw[11] = cmd->cdw11;
        exchange.cdw[12] = cmd->cdw12;
        exchange.cdw[13] = cmd->cdw13;
        exchange.cdw[14] = cmd->cdw14;
        exchange.cdw[15] = cmd->cdw15;
        exchange.data = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(cmd->addr));
        exchange.dataLength = cmd->data_len;
        result = &cmd->result;
        timeoutMs = cmd->timeout_ms;
    }
    drive.execute_Nvme(exchange);
    if (exchange.ioctlError != 0)
    {
        errno = exchange.ioctlError;
        return -1;
    }
    nowNs += exchange.timedOut ? static_cast<uint64_t>(timeoutMs) * 1000000 + UINT64_C(1000000000) : commandTimeNs;
    if (result != nullptr)
    {
        *result = exchange.result;
    }
    // A command that the drive rejects is not an ioctl failure: its NVMe status is the return
    // value, and -1 with errno is kept for the request itself.
    return exchange.status;
}
} // namespace sim
