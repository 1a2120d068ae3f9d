<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.8" tiledversion="1.8.2" name="c" tilewidth="16" tileheight="16" tilecount="8" columns="8">
 <image source="b.png" width="128" height="16"/>
 <tile id="0">
  <properties>
   <property name="palette" type="int" value="12"/>
  </properties>
 </tile>
 <tile id="5">
  <properties>
   <property name="group" type="int" value="3"/>
  </properties>
 </tile>
</tileset>
