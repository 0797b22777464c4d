#!/usr/bin/env bash
# Builds the Windows installer from what tools/windows/package.sh staged:
# Marvold-<version>-win64.msi, made by wixl (msitools). Per machine into
# Program Files (per user, into the user's own programs folder, with
# MSIINSTALLPERUSER=1), Start menu entries for the configurator, the README
# and the licence texts, an uninstall entry with the icon; an older version
# is replaced in place. The same stage gives the same bytes.
#   tools/windows/package-msi.sh BUILD-DIR [VERSION]
# VERSION (default the project's) only names the package differently, for
# the upgrade test. Prints the MSI's path and size.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
project_version=$(sed -nE 's/^project\([^ ]+ VERSION ([0-9.]+).*/\1/p' "$here/CMakeLists.txt")
version=${2:-$project_version}
stage="$build/package/Marvold-$project_version-win64"
[ -d "$stage" ] || { echo "package-msi: no $stage (tools/windows/package.sh first)" >&2; exit 1; }
out="$build/Marvold-$version-win64.msi"
work="$build/package/msi-$version"
rm -rf "$work" "$out"
mkdir -p "$work"

# A GUID from a name (SHA-1, the form of a version 5 UUID), so that one
# version always has the same codes and the MSI the same bytes.
guid() {
  local h v
  h=$(printf '%s' "$1" | sha1sum | cut -c1-32)
  v=$(((0x${h:16:1} & 3) | 8))
  printf '%s-%s-5%s-%x%s-%s' "${h:0:8}" "${h:8:4}" "${h:13:3}" "$v" "${h:17:3}" "${h:20:12}" | tr a-f A-F
}
# An MSI's minor number stops at 255: 1.401 is installed as 1.0.401.
major=${version%%.*}
minor=${version#*.}
minor=$((10#${minor:-0}))
msi_version="$major.0.$minor"
# Every version of the product shares the upgrade code; each has its own
# product code; the package code changes with the content.
upgrade_code=$(guid "marvold-win64-upgrade")
product_code=$(guid "marvold-win64-product-$version")
content=$( (cd "$stage" && find . -type f | LC_ALL=C sort | xargs -d '\n' sha256sum) | sha256sum | cut -c1-64)
package_code=$(guid "marvold-win64-package-$version-$content")

# The files; the empty MASTER folder is made below, where the firmware goes.
(cd "$stage" && find . -type f | sed "s|^\./|$stage/|" | LC_ALL=C sort) \
  | wixl-heat --prefix "$stage/" --directory-ref INSTALLDIR --component-group Files --var var.Stage \
    --win64 | perl -pe 's/Id="dir[0-9A-F]{32}"/sprintf("Id=\"dir%03d\"", ++$n)/ge' >"$work/files.wxs"
# (wixl-heat draws the folders' ids at random: numbered in their order instead.)

cat >"$work/product.wxs" <<WXS
<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="$product_code" Name="Marvold J1939 / PROFIBUS gateway software" Language="1033"
           Version="$msi_version" Manufacturer="Corvane" UpgradeCode="$upgrade_code">
    <Package Id="$package_code" InstallerVersion="500" Compressed="yes"
             Description="Marvold $version: configurator and serial updater"
             Comments="Configurator and serial updater of the J1939 / PROFIBUS-DP gateway" Manufacturer="Corvane"/>
    <!-- Per machine; MSIINSTALLPERUSER=1 installs for the user alone. -->
    <Property Id="ALLUSERS" Value="2"/>
    <Media Id="1" Cabinet="marvold.cab" EmbedCab="yes"/>
    <MajorUpgrade DowngradeErrorMessage="A newer version of Marvold is already installed."/>
    <Icon Id="marvold.ico" SourceFile="marvold.ico"/>
    <Property Id="ARPPRODUCTICON" Value="marvold.ico"/>
    <Property Id="ARPURLINFOABOUT" Value="https://example.com/corvane/marvold"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFiles64Folder">
        <Directory Id="INSTALLDIR" Name="Marvold">
          <Directory Id="MASTERDIR" Name="MASTER">
            <Component Id="MasterFolder" Guid="$(guid "marvold-win64-master-folder")" Win64="yes">
              <CreateFolder/>
            </Component>
          </Directory>
        </Directory>
      </Directory>
      <Directory Id="ProgramMenuFolder">
        <Directory Id="MenuFolder" Name="Marvold"/>
      </Directory>
    </Directory>
    <DirectoryRef Id="MenuFolder">
      <Component Id="MenuEntries" Guid="$(guid "marvold-win64-menu")" Win64="yes">
        <Shortcut Id="MenuConfigurator" Name="Marvold Configurator" Description="Configure the J1939 / PROFIBUS gateway"
                  Target="[INSTALLDIR]Marvold_V19392Uvova.exe" WorkingDirectory="INSTALLDIR"/>
        <Shortcut Id="MenuReadme" Name="Marvold README" Target="[INSTALLDIR]README.html" WorkingDirectory="INSTALLDIR"/>
        <Shortcut Id="MenuLicences" Name="Marvold Licence Texts" Target="[INSTALLDIR]LICENSES\" WorkingDirectory="INSTALLDIR"/>
        <RemoveFolder Id="RemoveMenuFolder" On="uninstall"/>
        <RegistryValue Root="HKMU" Key="Software\Corvane\Marvold" Name="MenuEntries" Type="integer" Value="1" KeyPath="yes"/>
      </Component>
    </DirectoryRef>
    <Feature Id="Programs" Title="Marvold" Level="1">
      <ComponentGroupRef Id="Files"/>
      <ComponentRef Id="MasterFolder"/>
      <ComponentRef Id="MenuEntries"/>
    </Feature>
  </Product>
</Wix>
WXS
# wixl takes its sources by paths relative to where it runs.
cp "$here/packaging/icons/example.corvane.marvold.ico" "$work/marvold.ico"
(cd "$work" && SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$here" log -1 --format=%ct 2>/dev/null || echo 0)} \
  wixl -a x64 -D Stage="../$(basename "$stage")" -D Win64=yes -o "$out" product.wxs files.wxs)
# wixl draws the package code at random and stamps the summary with the
# time of the build: both are set here, the code from the content and the
# times from SOURCE_DATE_EPOCH (else the commit's time).
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$here" log -1 --format=%ct 2>/dev/null || echo 0)}
perl -e '
  my ($file, $code, $epoch) = @ARGV;
  open(my $f, "+<:raw", $file) or die "$file: $!";
  local $/; my $d = <$f>;
  # The revision number: a string property of 39 bytes, "{GUID}" and NUL.
  my @at;
  while ($d =~ /\x1e\0\0\0\x27\0\0\0\{[0-9A-F-]{36}\}\0/g) { push @at, $-[0]; }
  @at == 1 or die "package-msi: the summary'"'"'s package code not found once (" . scalar(@at) . ")\n";
  substr($d, $at[0] + 8, 38) = "{$code}";
  # The create and save times that follow: FILETIME, 100 ns since 1601.
  my $t = ($epoch + 11644473600) * 10000000;
  my $ft = pack("VV", $t % 4294967296, int($t / 4294967296));
  my $p = $at[0] + 46;
  for my $i (1, 2) {
    my $m = index($d, "\x40\0\0\0", $p);
    ($m >= 0 && $m - $p <= 12) or die "package-msi: the summary'"'"'s times not found\n";
    substr($d, $m + 4, 8) = $ft;
    $p = $m + 12;
  }
  seek($f, 0, 0) or die; print $f $d or die; close($f) or die' "$out" "$package_code" "$epoch"
size=$(stat -c %s "$out")
awk -v m="$1/$(basename "$out")" -v s="$size" 'BEGIN { printf "%s: %d bytes (%.1f MB)\n", m, s, s / 1e6 }'
